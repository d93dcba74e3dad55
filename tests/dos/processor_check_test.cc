// The DOS start-up's processor check, as assembled, run instruction by
// instruction on a model of each processor's flags register, since DOSBox
// emulates nothing older than a 386: an 8086 (8088, 80186) always reads
// bits 12 to 15 as set, an 80286 in real mode always as clear, a 386 lets
// bits 12 to 14 be set (IOPL and NT), and in virtual 8086 mode under a
// memory manager, whose IOPL a program cannot change, at least NT. The
// model knows only the 8086 instructions the check is made of and fails on
// any other byte, so the test also shows that nothing else is in it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The check's first byte, and the byte after its last
// (host/dos/processor_check.cc).
extern "C" const std::uint8_t processor_check[];
extern "C" const std::uint8_t processor_check_end[];

namespace {

enum class Processor { k8086, k80286, k80386, k80386Virtual8086 };

constexpr std::uint16_t kCarry = 0x0001;
constexpr std::uint16_t kZero = 0x0040;
constexpr std::uint16_t kSign = 0x0080;
constexpr std::uint16_t kInterrupts = 0x0200;
constexpr std::uint16_t kDirection = 0x0400;
constexpr std::uint16_t kOverflow = 0x0800;
constexpr std::uint16_t kPrivilegeLevel = 0x3000;  // IOPL
constexpr std::uint16_t kNestedTask = 0x4000;
// What the check may change: the arithmetic flags.
constexpr std::uint16_t kArithmetic = 0x08D5;

std::span<const std::uint8_t> check_code() {
  return {processor_check,
          static_cast<std::size_t>(processor_check_end - processor_check)};
}

// The length of the instruction at `code`, or none for a byte the model
// does not know.
std::optional<std::size_t> length_of(std::span<const std::uint8_t> code) {
  switch (code[0]) {
    case 0x9C:  // pushf
    case 0x9D:  // popf
    case 0x50:  // push ax
    case 0x53:  // push bx
    case 0x58:  // pop ax
    case 0x5B:  // pop bx
    case 0xF8:  // clc
    case 0xF9:  // stc
    case 0xC3:  // ret
      return 1;
    case 0x89:  // mov ax, bx
      return code.size() > 1 && code[1] == 0xD8 ? std::optional<std::size_t>(2)
                                                : std::nullopt;
    case 0x74:  // je
      return 2;
    case 0x25:  // and ax, imm16
    case 0x0D:  // or ax, imm16
    case 0x3D:  // cmp ax, imm16
    case 0xA9:  // test ax, imm16
      return 3;
    default:
      return std::nullopt;
  }
}

struct Outcome {
  bool ran_to_its_return = false;
  std::string fault;  // what stopped the run otherwise
  bool carry = false;
  std::uint16_t flags = 0;
  bool stack_balanced = false;
};

class Model {
 public:
  Model(Processor processor, std::uint16_t flags)
      : processor_(processor), flags_(flags) {}

  // Calls the check as the start-up does, with a near call.
  Outcome call_check() {
    Outcome outcome;
    const auto code = check_code();
    constexpr std::uint16_t kReturnAddress = 0xBEEF;
    push(kReturnAddress);
    const std::size_t stack_at_call = sp_;
    std::size_t ip = 0;
    for (int steps = 0; steps < 1000; ++steps) {
      if (ip >= code.size()) {
        outcome.fault = "ran past its end";
        return outcome;
      }
      const auto length = length_of(code.subspan(ip));
      if (!length || ip + *length > code.size()) {
        outcome.fault =
            "an instruction the model does not know at " + std::to_string(ip);
        return outcome;
      }
      const std::uint8_t* at = code.data() + ip;
      const auto imm16 = [at] {
        return static_cast<std::uint16_t>(at[1] | at[2] << 8);
      };
      ip += *length;
      switch (at[0]) {
        case 0x9C:
          push(flags_);
          break;
        case 0x9D:
          flags_ = popped_flags(pop());
          break;
        case 0x50:
          push(ax_);
          break;
        case 0x53:
          push(bx_);
          break;
        case 0x58:
          ax_ = pop();
          break;
        case 0x5B:
          bx_ = pop();
          break;
        case 0xF8:
          flags_ &= ~kCarry;
          break;
        case 0xF9:
          flags_ |= kCarry;
          break;
        case 0x89:
          ax_ = bx_;
          break;
        case 0x25:
          ax_ &= imm16();
          logic(ax_);
          break;
        case 0x0D:
          ax_ |= imm16();
          logic(ax_);
          break;
        case 0xA9:
          logic(ax_ & imm16());
          break;
        case 0x3D:
          compare(ax_, imm16());
          break;
        case 0x74:
          if (flags_ & kZero) ip += static_cast<std::int8_t>(at[1]);
          break;
        case 0xC3: {
          const bool returned_to_caller = sp_ == stack_at_call;
          if (pop() != kReturnAddress || !returned_to_caller) {
            outcome.fault = "returned with its stack out of balance";
            return outcome;
          }
          outcome.ran_to_its_return = true;
          outcome.carry = (flags_ & kCarry) != 0;
          outcome.flags = flags_;
          outcome.stack_balanced = sp_ == kStackWords;
          return outcome;
        }
      }
    }
    outcome.fault = "did not return";
    return outcome;
  }

 private:
  static constexpr std::size_t kStackWords = 32;

  // What the flags register holds after POPF of `value`.
  std::uint16_t popped_flags(std::uint16_t value) const {
    constexpr std::uint16_t kAlwaysSet = 0x0002;
    constexpr std::uint16_t kLow = 0x0FD5;  // what every processor takes
    switch (processor_) {
      case Processor::k8086:
        return (value & kLow) | kAlwaysSet | 0xF000;
      case Processor::k80286:
        return (value & kLow) | kAlwaysSet;
      case Processor::k80386:
        return (value & (kLow | kPrivilegeLevel | kNestedTask)) | kAlwaysSet;
      case Processor::k80386Virtual8086:
        return (value & (kLow | kNestedTask)) | (flags_ & kPrivilegeLevel) |
               kAlwaysSet;
    }
    return 0;
  }
  void logic(std::uint16_t result) {
    flags_ &= ~(kCarry | kOverflow | kZero | kSign);
    if (result == 0) flags_ |= kZero;
    if (result & 0x8000) flags_ |= kSign;
  }
  void compare(std::uint16_t a, std::uint16_t b) {
    logic(static_cast<std::uint16_t>(a - b));
    if (a < b) flags_ |= kCarry;
  }
  void push(std::uint16_t word) { stack_.at(--sp_) = word; }
  std::uint16_t pop() { return stack_.at(sp_++); }

  const Processor processor_;
  std::uint16_t flags_;
  std::uint16_t ax_ = 0x1234;
  std::uint16_t bx_ = 0x5678;
  std::array<std::uint16_t, kStackWords> stack_{};
  std::size_t sp_ = kStackWords;
};

TEST(ProcessorCheckTest, IsMadeOfTheModelsEightySixInstructionsOnly) {
  const auto code = check_code();
  ASSERT_FALSE(code.empty());
  for (std::size_t at = 0; at < code.size();) {
    const auto length = length_of(code.subspan(at));
    ASSERT_TRUE(length.has_value())
        << "byte " << at << " is 0x" << std::hex << int{code[at]};
    at += *length;
  }
}

struct Case {
  const char* name;
  Processor processor;
  std::uint16_t flags;  // at the call, as that processor reads them
  bool runs;            // the carry flag clear: a 386 or later
};

class ProcessorCheckCases : public ::testing::TestWithParam<Case> {};

TEST_P(ProcessorCheckCases, TellsA386FromOlderProcessorsAndKeepsTheFlags) {
  const Case& c = GetParam();
  Model model(c.processor, c.flags);
  const Outcome outcome = model.call_check();
  ASSERT_TRUE(outcome.ran_to_its_return) << outcome.fault;
  EXPECT_TRUE(outcome.stack_balanced);
  EXPECT_EQ(outcome.carry, !c.runs);
  // Interrupts, direction, IOPL and NT as they were.
  EXPECT_EQ(outcome.flags & ~kArithmetic, c.flags & ~kArithmetic);
}

INSTANTIATE_TEST_SUITE_P(
    Processors, ProcessorCheckCases,
    ::testing::Values(
        Case{"i8086", Processor::k8086, 0xF000 | kInterrupts | 0x0002, false},
        Case{"i8086_interrupts_off", Processor::k8086, 0xF000 | 0x0002, false},
        Case{"i80286", Processor::k80286, kInterrupts | 0x0002, false},
        Case{"i80386", Processor::k80386, kInterrupts | 0x0002, true},
        Case{"i80386_direction_set", Processor::k80386,
             kInterrupts | kDirection | 0x0002, true},
        Case{"i80386_virtual_8086", Processor::k80386Virtual8086,
             kPrivilegeLevel | kInterrupts | 0x0002, true}),
    [](const ::testing::TestParamInfo<Case>& info) {
      return std::string(info.param.name);
    });

}  // namespace
