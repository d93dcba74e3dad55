// The routing table's cases on the in-memory machine, whose output gathers
// in a window as the real hosts' does.
#include <gtest/gtest.h>

#include "host/memory/memory_machine.h"
#include "routing_cases.h"

namespace quorvel::testing {
namespace {

class MachineRoutingTest : public ::testing::TestWithParam<RoutingCase>,
                           public RoutingRig {
 protected:
  host::Host& host() override { return machine_; }
  std::string file_name() override {
    machine_.add_file("capture.txt", "0001 0001\r\n");
    return "capture.txt";
  }
  std::string output_so_far() override { return machine_.output(); }

  host::MemoryMachine machine_{{.output_window = 256}};
};

TEST_P(MachineRoutingTest, GivesWhatEveryHostGives) { GetParam().run(*this); }

INSTANTIATE_TEST_SUITE_P(Routing, MachineRoutingTest, routing_cases(),
                         routing_case_name);

}  // namespace
}  // namespace quorvel::testing
