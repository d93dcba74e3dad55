// Faults a test injects into the host's seams: wrappers around a file
// system, each file it opens, and an output sink, which count every call
// and ask a test's plan, before it reaches what they wrap, whether it fails
// or comes up short. They wrap any seam, the real system's as well as the
// in-memory machine's, so that the host's own parts meet the failures.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "host/common/file_system.h"
#include "host/common/output.h"
#include "host/host.h"

namespace quorvel::host {

class FaultPlan {
 public:
  enum class Op { Write, Open, Read, Move, Close };
  // A failure with `error`, or, when error is 0, a transfer cut to `count`.
  struct Fault {
    std::uint16_t error = 0;
    std::uint16_t count = 0;
  };
  // Asked before each call that reaches a seam, with the handle the call
  // is for (kInvalidHandle for an open); a fault it gives replaces the
  // call, or cuts it short.
  std::function<std::optional<Fault>(Op, Handle)> faults;

  std::optional<Fault> ask(Op op, Handle handle) {
    ++calls_[static_cast<int>(op)];
    return faults ? faults(op, handle) : std::nullopt;
  }
  // How many times each call reached the seams.
  int calls(Op op) const { return calls_[static_cast<int>(op)]; }

 private:
  std::array<int, 5> calls_{};
};

class FaultySink final : public OutputSink {
 public:
  FaultySink(OutputSink& sink, FaultPlan& plan) : sink_(sink), plan_(plan) {}

  Written write_out(const std::uint8_t* bytes, std::size_t count) override;
  Transfer write_error(const std::uint8_t* bytes, std::uint16_t count) override;
  // A sink's guard against an ending from outside the main flow goes
  // through to the sink wrapped.
  void hold() override { sink_.hold(); }
  void release() override { sink_.release(); }
  [[noreturn]] void end(std::uint8_t code) override {
    sink_.end(code);
    __builtin_unreachable();  // a sink's end never returns
  }

 private:
  OutputSink& sink_;
  FaultPlan& plan_;
};

class FaultyFileSystem final : public FileSystem {
 public:
  // `next_handle` gives the handle the file opened next will have.
  FaultyFileSystem(FileSystem& files, FaultPlan& plan,
                   std::function<Handle()> next_handle)
      : files_(files), plan_(plan), next_handle_(std::move(next_handle)) {}

  Opening open(std::string_view name) override;

 private:
  FileSystem& files_;
  FaultPlan& plan_;
  std::function<Handle()> next_handle_;
};

}  // namespace quorvel::host
