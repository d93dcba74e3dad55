// What the host gives for each handle and name, whatever system it runs
// on: one table of cases that every host with files runs through a rig of
// its own (the in-memory machine, POSIX, Windows, the page's host).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/output.h"
#include "host/common/read_ahead.h"
#include "host/host.h"
#include "host/memory/memory_machine.h"

namespace quorvel::testing {

// A host and the system under it, as a case needs them.
class RoutingRig {
 public:
  virtual ~RoutingRig() = default;
  virtual host::Host& host() = 0;
  // A file holding "0001 0001\r\n", by the name that opens it.
  virtual std::string file_name() = 0;
  // What has reached standard output's destination so far.
  virtual std::string output_so_far() = 0;
};

// A sink that keeps what goes out through it, for a rig whose system shows
// it nowhere a test can read.
class RecordingSink final : public host::ForwardingSink {
 public:
  using ForwardingSink::ForwardingSink;
  Written write_out(const std::uint8_t* bytes, std::size_t count) override {
    const Written out = ForwardingSink::write_out(bytes, count);
    if (out.error == 0) {
      written.append(reinterpret_cast<const char*>(bytes), out.count);
    }
    return out;
  }
  std::string written;
};

struct RoutingCase {
  const char* name;
  void (*run)(RoutingRig& rig);
};

inline void PrintTo(const RoutingCase& c, std::ostream* os) { *os << c.name; }

namespace routing {

inline host::Transfer write(host::Host& host, host::Handle handle,
                            std::string_view text) {
  return host.write(handle, reinterpret_cast<const std::uint8_t*>(text.data()),
                    static_cast<std::uint16_t>(text.size()));
}

inline host::Handle open(RoutingRig& rig) {
  const host::Opened opened = rig.host().open_for_reading(rig.file_name());
  EXPECT_EQ(opened.error, 0);
  return opened.handle;
}

inline void file_is_read_only(RoutingRig& rig) {
  const host::Handle file = open(rig);
  EXPECT_EQ(write(rig.host(), file, "x").error, host::dos::kAccessDenied);
  EXPECT_EQ(rig.host().close(file), 0);
}

inline void handles_not_open_are_invalid(RoutingRig& rig) {
  host::Host& host = rig.host();
  const host::Handle closed = open(rig);
  EXPECT_EQ(host.close(closed), 0);
  std::uint8_t byte[1];
  for (host::Handle h : {host::Handle{0}, host::Handle{3}, host::Handle{9},
                         closed, host::kInvalidHandle}) {
    EXPECT_EQ(write(host, h, "x").error, host::dos::kInvalidHandle) << h;
    EXPECT_EQ(host.read(h, byte, 1).error, host::dos::kInvalidHandle) << h;
    EXPECT_EQ(host.move_from_current(h, 0), host::dos::kInvalidHandle) << h;
    EXPECT_EQ(host.close(h), host::dos::kInvalidHandle) << h;
  }
  for (host::Handle h : {host::kStandardOutput, host::kStandardError}) {
    EXPECT_EQ(host.read(h, byte, 1).error, host::dos::kInvalidHandle) << h;
  }
}

inline void full_table_refuses_an_open(RoutingRig& rig) {
  std::vector<host::Handle> open_files;
  for (std::size_t i = 0; i < host::ReadAhead::kMostOpen; ++i) {
    open_files.push_back(open(rig));
  }
  const host::Opened refused = rig.host().open_for_reading(rig.file_name());
  EXPECT_EQ(refused.error, host::dos::kNoHandleFree);
  EXPECT_EQ(refused.handle, host::kInvalidHandle);
  EXPECT_EQ(rig.host().close(open_files.back()), 0);
  open_files.back() = open(rig);  // a slot free again
  for (host::Handle h : open_files) EXPECT_EQ(rig.host().close(h), 0);
}

inline void name_holding_a_nul_is_missing(RoutingRig& rig) {
  // Cut at the NUL, the name would be the file's.
  const std::string name = rig.file_name() + std::string("\0x", 2);
  const host::Opened opened = rig.host().open_for_reading(name);
  EXPECT_EQ(opened.error, host::dos::kFileNotFound);
  EXPECT_EQ(opened.handle, host::kInvalidHandle);
}

inline void output_goes_out_before_an_open(RoutingRig& rig) {
  EXPECT_EQ(write(rig.host(), host::kStandardOutput, "before").count, 6);
  const host::Handle file = open(rig);
  EXPECT_EQ(rig.output_so_far(), "before");
  EXPECT_EQ(rig.host().close(file), 0);
}

inline void output_goes_out_before_standard_error(RoutingRig& rig) {
  EXPECT_EQ(write(rig.host(), host::kStandardOutput, "first").count, 5);
  EXPECT_EQ(write(rig.host(), host::kStandardError, "then").count, 4);
  EXPECT_EQ(rig.output_so_far(), "first");
}

inline void file_reads_back_what_it_holds(RoutingRig& rig) {
  const host::Handle file = open(rig);
  std::uint8_t bytes[16];
  const host::Transfer got = rig.host().read(file, bytes, sizeof bytes);
  EXPECT_EQ(got.error, 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), got.count),
            "0001 0001\r\n");
  EXPECT_EQ(rig.host().read(file, bytes, sizeof bytes).count, 0);
  EXPECT_EQ(rig.host().close(file), 0);
}

}  // namespace routing

// Every case; but a host whose system keeps the table of open files (DOS)
// leaves out the table's limit, which is the system's.
inline auto routing_cases(bool host_keeps_the_table = true) {
  std::vector<RoutingCase> cases = {
      {"FileIsReadOnly", routing::file_is_read_only},
      {"HandlesNotOpenAreInvalid", routing::handles_not_open_are_invalid},
      {"NameHoldingANulIsMissing", routing::name_holding_a_nul_is_missing},
      {"OutputGoesOutBeforeAnOpen", routing::output_goes_out_before_an_open},
      {"OutputGoesOutBeforeStandardError",
       routing::output_goes_out_before_standard_error},
      {"FileReadsBackWhatItHolds", routing::file_reads_back_what_it_holds}};
  if (host_keeps_the_table) {
    cases.push_back(
        {"FullTableRefusesAnOpen", routing::full_table_refuses_an_open});
  }
  return ::testing::ValuesIn(cases);
}

inline std::string routing_case_name(
    const ::testing::TestParamInfo<RoutingCase>& info) {
  return info.param.name;
}

}  // namespace quorvel::testing
