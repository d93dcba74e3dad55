// The display seam: where the cursor calls go when a display (a terminal,
// the console, a text screen) shows standard output. A display may take the
// output's bytes, to gather what it shows for them (a terminal's glyphs).
#pragma once

#include <cstdint>

#include "host/common/output.h"
#include "host/common/text_screen.h"
#include "host/host.h"

namespace quorvel::host {

class Display {
 public:
  // When true, its cursor is the one the cursor calls move; elsewhere the
  // host keeps one itself.
  virtual bool shows_output() const = 0;
  // Every write to standard output comes to show(), not into the window.
  virtual bool takes_writes() const { return false; }
  virtual Transfer show(Output& output, const std::uint8_t* bytes,
                        std::uint16_t count) {
    return output.write(bytes, count);
  }
  virtual Cursor cursor(Output& output) = 0;
  virtual void set_cursor(Output& output, Cursor position) = 0;
  // Where it shows the output, the bytes it shows in one cell each, the
  // cursor one column on; none when it has no such rule.
  virtual const SingleCells* single_cells() const { return nullptr; }
  // Where every byte of the output is kept too: keep_covered keeps bytes
  // it would cover at once, unshown, after those written before them.
  virtual bool keeps_covered() const { return false; }
  virtual void keep_covered(Output& /*output*/, const std::uint8_t* /*bytes*/,
                            std::size_t /*count*/) {}

 protected:
  ~Display() = default;
};

// Where nothing shows standard output (it is redirected).
class NoDisplay final : public Display {
 public:
  bool shows_output() const override { return false; }
  Cursor cursor(Output&) override { return {}; }
  void set_cursor(Output&, Cursor) override {}
};

// A TextScreen the sink puts standard output on as it goes out: the cursor
// is the screen's, once what was gathered has gone out.
class ScreenDisplay : public Display {
 public:
  explicit ScreenDisplay(TextScreen& screen) : screen_(screen) {}
  bool shows_output() const override { return true; }
  Cursor cursor(Output& output) override {
    output.flush();
    return screen_.cursor;
  }
  void set_cursor(Output& output, Cursor position) override {
    output.flush();
    screen_.cursor = position;
  }
  const SingleCells* single_cells() const override {
    return &kGlyphCells;  // as put() shows them
  }

 private:
  TextScreen& screen_;
};

}  // namespace quorvel::host
