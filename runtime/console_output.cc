/*
 * Defines the one handle the inline print functions share.
 */
#include "runtime/console_output.h"

namespace quorvel::runtime {

// With any other value, print_text calls clear_error before writing.
host::Handle CurrentHandle = host::kStandardOutput;

}  // namespace quorvel::runtime
