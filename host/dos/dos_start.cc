// Where the program starts under MS-DOS, once program_entry has checked
// the processor and the memory, placed the stack and cleared the zeroed
// data: the DOS host, and the command tail from the program segment prefix.
#include "host/dos/dos_host.h"
#include "host/dos/program_segment_prefix.h"
#include "runtime/run_program.h"

extern "C" [[noreturn, gnu::used]] void start_program() {
  // On the stack, which is never given back: the host lives as long as the
  // process, and nothing registers its destructor.
  quorvel::host::DosHost host;
  quorvel::run_program(host, program_segment_prefix.command_tail());
}
