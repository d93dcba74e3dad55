// LAUNCH.COM, a test helper of the DOS build: starts a program through
// INT 21h 4Bh, as COMMAND.COM does, with a command tail taken byte for
// byte from a file (DOSBox's shell cuts a typed tail to 126 bytes), and in
// a memory block of exactly the size given; ends with the program's exit
// code, or 255 when DOS could not start it. With a fourth word, it then
// writes the block's bytes as the program left them into the file named.
//
//   LAUNCH.COM PROGRAM TAIL-FILE PARAGRAPHS [BLOCK-FILE]
//
// The block: DOS gives a .COM the largest free block, and the program's
// copy of the environment goes into the lowest free block large enough.
// So the helper takes the free memory from the top down (DOS's last fit):
// a block of PARAGRAPHS for the program, one paragraph, room for the
// environment, and all the rest below, which it holds until it ends; then
// it gives back the program's block and the environment's room.
#include <cstdint>

#include "tests/dos/dos_files.h"

namespace {
using namespace quorvel::testing::dos;

constexpr std::uint16_t kEnvironmentRoom = 128;  // paragraphs: 2 KB

std::uint16_t code_segment() {
  std::uint16_t segment;
  asm("mov %%cs, %0" : "=r"(segment));
  return segment;
}

// INT 21h 48h: a block of `paragraphs`, or the end of the helper.
std::uint16_t allocate(std::uint16_t paragraphs) {
  Registers r{.ax = 0x4800, .bx = paragraphs};
  if (call_dos(r)) end_with(255);
  return r.ax;
}

// The largest block DOS could give, which 48h tells when asked for all.
std::uint16_t largest_free() {
  Registers r{.ax = 0x4800, .bx = 0xFFFF};
  call_dos(r);
  return r.bx;
}

// INT 21h 5801h: how 48h chooses among the free blocks.
constexpr std::uint16_t kFirstFit = 0;
constexpr std::uint16_t kLastFit = 2;
void set_allocation_strategy(std::uint16_t strategy) {
  Registers r{.ax = 0x5801, .bx = strategy};
  call_dos(r);
}

// INT 21h 49h, which takes the block in ES.
void release(std::uint16_t segment) {
  std::uint16_t ax = 0x4900;
  asm volatile("pushw %%es\n\tmov %w1, %%es\n\tint $0x21\n\tpopw %%es"
               : "+a"(ax)
               : "r"(segment)
               : "memory", "cc");
}

struct [[gnu::packed]] ExecParameters {
  std::uint16_t environment;  // 0: a copy of this helper's
  std::uint16_t tail_offset, tail_segment;
  std::uint16_t first_fcb_offset, first_fcb_segment;
  std::uint16_t second_fcb_offset, second_fcb_segment;
};

// INT 21h 4B00h. DOS keeps only SS and SP over the program's run: the
// segment registers and BP are kept on the stack, and every other register
// is lost. True when DOS could not start the program.
bool execute(const Name& program, const ExecParameters& parameters) {
  bool failed;
  std::uint16_t ax = 0x4B00;
  std::uint32_t dx = offset_of(program.text);
  std::uint32_t bx = offset_of(&parameters);
  asm volatile(
      "pushw %%ds\n\tpushw %%es\n\tpushl %%ebp\n\t"
      "int $0x21\n\t"
      "popl %%ebp\n\tpopw %%es\n\tpopw %%ds"
      : "=@ccc"(failed), "+a"(ax), "+b"(bx), "+d"(dx)
      :
      : "memory", "ecx", "esi", "edi");
  return failed;
}

// INT 21h 40h of `count` bytes from offset 0 of `segment`.
void write_from_segment(std::uint16_t handle, std::uint16_t segment,
                        std::uint16_t count) {
  bool failed;
  std::uint16_t ax = 0x4000;
  asm volatile("pushw %%ds\n\tmov %w5, %%ds\n\tint $0x21\n\tpopw %%ds"
               : "=@ccc"(failed), "+a"(ax)
               : "b"(handle), "c"(count), "d"(0), "r"(segment)
               : "memory");
  if (failed || ax != count) end_with(1);
}

// The command tail as DOS takes it: its length, its bytes, and a CR when
// there is room.
struct Tail {
  std::uint8_t length = 0;
  char text[128] = {};
};

void read_tail(const Name& file, Tail& tail) {
  Registers open{.ax = 0x3D00, .dx = offset_of(file.text)};
  if (call_dos(open)) end_with(255);
  Registers read{
      .ax = 0x3F00, .bx = open.ax, .cx = 127, .dx = offset_of(tail.text)};
  if (call_dos(read)) end_with(255);
  close_file(open.ax);
  tail.length = static_cast<std::uint8_t>(read.ax);
  tail.text[tail.length] = '\r';
}
}  // namespace

extern "C" [[noreturn, gnu::used]] void start_program() {
  std::string_view words = program_segment_prefix.command_tail();
  const Name program(next_word(words));
  const Name tail_file(next_word(words));
  const std::uint16_t paragraphs = parse_decimal(next_word(words));
  const std::string_view block_file = next_word(words);

  static Tail tail;
  read_tail(tail_file, tail);
  static std::uint8_t blank_fcb[37];
  const std::uint16_t here = code_segment();
  const ExecParameters parameters{
      0,    offset_of(&tail),     here, offset_of(blank_fcb),
      here, offset_of(blank_fcb), here};

  set_allocation_strategy(kLastFit);
  const std::uint16_t program_block = allocate(paragraphs);
  allocate(1);  // keeps the two apart
  const std::uint16_t environment_room = allocate(kEnvironmentRoom);
  allocate(largest_free());
  set_allocation_strategy(kFirstFit);
  release(environment_room);
  release(program_block);

  if (execute(program, parameters)) end_with(255);
  Registers code{.ax = 0x4D00};
  call_dos(code);

  if (!block_file.empty()) {
    const std::uint16_t file = create_file(Name(block_file));
    constexpr std::uint16_t kPiece = 0x800;  // paragraphs: 32 KB
    for (std::uint16_t done = 0; done < paragraphs;) {
      const std::uint16_t n =
          paragraphs - done < kPiece ? paragraphs - done : kPiece;
      write_from_segment(file, program_block + done, n * 16);
      done += n;
    }
    close_file(file);
  }
  end_with(quorvel::host::pc::low_byte(code.ax));
}
