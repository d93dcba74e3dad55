#!/usr/bin/env bash
# Mutations of the production code that the unit tests must catch: each
# changes one line of a rule, is built into a copy of the tree, and the
# unit tests are run over it. Every mutation must make some test fail; the
# list says which one did. Any mutation that survives fails the script.
#
# Usage: tests/mutations.sh [WORK_DIR] [JOBS]
# WORK_DIR (default build-mutations) receives the copy and its build. The
# copy is built once; each mutation rebuilds only what includes its file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-build-mutations}
jobs=${2:-4}
mkdir -p "$work"
work=$(cd "$work" && pwd)
src=$work/src
build=$work/build
tests=$build/tests/quorvel_unit_tests

names=()
files=()
originals=()
replacements=()
# mutation NAME FILE ORIGINAL REPLACEMENT: ORIGINAL stands once in FILE,
# and the mutant has REPLACEMENT there.
mutation() {
  names+=("$1")
  files+=("$2")
  originals+=("$3")
  replacements+=("$4")
}

mutation "the room test: a line at hand is framed beyond the room" \
  runtime/line_reader.h \
  'std::min<std::size_t>(at_hand.size(), room_)),' \
  'std::min<std::size_t>(at_hand.size(), ~0u)),'
mutation "the room test: a value placed without the room of its head" \
  runtime/string_value.h \
  'wanted + kOverhead <= kSize - top_' \
  'wanted <= kSize - top_'
mutation "the end flag's reset: start-up keeps the flags of the run before" \
  runtime/process_frame.cc \
  'ProcessState{.host = &host, .tail = tail};' \
  'ProcessState{.host = &host, .tail = tail, .ended = detail::process.ended};'
mutation "the end flag's reset: a closed channel keeps its end" \
  runtime/text_file_input.cc \
  '    detail::ended[channel - 1] = false;' \
  '    ;'
mutation "the read-only rule: a write to a file is not refused with 5" \
  host/common/system_host.h \
  'if (files_.holds(handle)) return {dos::kAccessDenied, 0};' \
  'if (false) return {dos::kAccessDenied, 0};'
mutation "the NUL rule: a name with a NUL is opened up to the NUL" \
  host/common/system_host.h \
  "if (name.find('\\0') != std::string_view::npos) {" \
  'if (false) {'
mutation "writing out before an open: the gathered bytes wait" \
  host/common/system_host.h \
  '    output_.flush();
    FileSystem::Opening opened' \
  '    ;
    FileSystem::Opening opened'
mutation "the ^Z rule: the end test takes a ^Z at hand for data" \
  runtime/text_file_input.h \
  'if (at_hand.front() != detail::kEndOfFileMark) return kFalse;' \
  'if (true) return kFalse;'
mutation "the ^Z rule: a ^Z right after a CR does not end the data" \
  runtime/line_reader.h \
  'return after == kEndOfFileMark ? LineEnd::Outcome::kEndOfData' \
  'return false ? LineEnd::Outcome::kEndOfData'
mutation "the CR LF rule: an LF after the CR stays in the next line" \
  runtime/line_reader.h \
  'return {end, end + 1 + (after == kLF ? 1u : 0u), outcome_after_cr(after)};' \
  'return {end, end + 1, outcome_after_cr(after)};'
mutation "the CR LF rule: an LF after a CR read in the chunk before stays" \
  runtime/line_reader.h \
  'return {0, bytes[0] == kLF ? 1u : 0u, outcome_after_cr(bytes[0])};' \
  'return {0, 0u, outcome_after_cr(bytes[0])};'
mutation "the CR LF rule: a line printed ends in LF alone" \
  runtime/console_output.h \
  'print_text("\r\n");' \
  'print_text("\n");'
mutation "the string space's reclaim: a dropped value keeps its entry" \
  runtime/string_value.h \
  'used_ &= ~(std::uint32_t{1} << value.entry_);' \
  'used_ &= ~std::uint32_t{0};'
mutation "the string space's reclaim: live values are not slid down" \
  runtime/string_space.cc \
  'if (place.offset != at) {' \
  'if (false) {'
mutation "the error \"first stays\" rule: a later error replaces it" \
  runtime/process_frame.h \
  'if (ErrorStatus == 0) ErrorStatus = number;' \
  'ErrorStatus = number;'
mutation "a short write's 61 replaces what was recorded: it is kept" \
  runtime/console_output.h \
  'ErrorStatus = kErrorShortWrite;' \
  'raise_error(kErrorShortWrite);'
mutation "the sticky output failure: later writes that fit are taken" \
  host/common/output.cc \
  'window_.close();  // every later write must report it' \
  ';'
mutation "the gone-reader look: a hang-up of standard output is no sign" \
  host/posix/posix_sink.cc \
  'if ((p[0].revents & (POLLERR | POLLHUP)) != 0) reader_gone();' \
  'if ((p[0].revents & (POLLERR)) != 0) reader_gone();'
mutation "the gone-reader look: a pipe's error is no sign" \
  host/posix/posix_sink.cc \
  'if ((p[0].revents & (POLLERR | POLLHUP)) != 0) reader_gone();' \
  'if ((p[0].revents & (POLLHUP)) != 0) reader_gone();'
mutation "the gone-reader look: none at every 16th read that cannot wait" \
  host/common/read_ahead.cc \
  'if (may_wait || ++reads_unlooked_ == kReadsPerLook) {' \
  'if (may_wait) {'
mutation "the gone-reader look: none before a read that may wait" \
  host/common/read_ahead.cc \
  'if (may_wait || ++reads_unlooked_ == kReadsPerLook) {' \
  'if (++reads_unlooked_ == kReadsPerLook) {'
mutation "the gone-reader look: none after a piece of the scan in pieces" \
  host/common/pieces.cc \
  'output.look_for_reader(file, false);' \
  ';'
mutation "the gone-reader look: a failed write's EPIPE is only reported" \
  host/posix/posix_sink.cc \
  '} else if (reader_gone_for_good(error_number) ||' \
  '} else if (false ||'
mutation "EINTR on a read is retried: it is reported" \
  host/posix/posix_file_system.cc \
  'if (errno != EINTR) return {dos_code_for_read(errno), 0};' \
  'return {dos_code_for_read(errno), 0};'
mutation "EINTR on a write out is retried: it is reported" \
  host/posix/posix_sink.cc \
  '} else if (error_number != EINTR) {' \
  '} else {'
mutation "EAGAIN on a write out waits: it is reported" \
  host/posix/posix_sink.cc \
  'if (error_number == EAGAIN || error_number == EWOULDBLOCK) {' \
  'if (false) {'
mutation "a full device takes no byte and reports nothing: it reports 29" \
  host/posix/posix_sink.cc \
  'if (device_is_full(error_number)) return {0, 0};' \
  ';'
mutation "a full device's output reports nothing moved: it reports all written" \
  host/common/output.h \
  'if (full_) return {0, 0};' \
  'if (full_) return {0, count};'
mutation "a short write out goes on with the rest: the rest is dropped" \
  host/common/output.cc \
  'bytes += out.count;' \
  'bytes = end;'
mutation "a channel in use is refused with 55: its file is replaced" \
  runtime/text_file_input.cc \
  'if (entry != 0) {' \
  'if (false) {'
mutation "close_all closes from 15 down: it closes from 1 up" \
  runtime/text_file_input.cc \
  'for (std::uint16_t channel = kChannelCount; channel >= 1; --channel) {' \
  'for (std::uint16_t channel = 1; channel <= kChannelCount; ++channel) {'
mutation "channel 255 is standard error: it names no channel" \
  runtime/text_file_input.h \
  'if (channel == detail::kStandardErrorChannel) return host::kStandardError;' \
  ';'
mutation "the end test's byte is given back: it is consumed" \
  runtime/text_file_input.h \
  'platform().move_from_current(handle, -1);' \
  ';'
mutation "a piece read in parts: each part is read whole as its piece" \
  host/common/pieces.cc \
  'if (limits.part == 0 || limits.part > piece) limits.part = piece;' \
  'limits.part = piece;'
mutation "a piece read in parts: a part's resume counts from its own first byte" \
  host/common/pieces.cc \
  'outcome.resume = read_from(at) - slot.offset + done.resume;' \
  'outcome.resume = done.resume;'
mutation "a piece read in parts: the parts after the one the data ends in count" \
  host/common/pieces.cc \
  'at < end && !outcome.last;' \
  'at < end;'
mutation "a piece read in parts: each part's output over the one before's" \
  host/common/pieces.cc \
  '{slot.out.get() + outcome.written, out_size - outcome.written}' \
  '{slot.out.get(), out_size - outcome.written}'

# The copy: the files git knows, as they stand in the working tree. Its
# build starts afresh, as one left from before may hold a mutant's objects.
rm -rf "$src" "$build"
mkdir -p "$src"
git -C "$root" ls-files -z | tar -C "$root" --null -T - -cf - | tar -C "$src" -xf -

# Without link-time optimisation, so that a mutant links in seconds.
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 \
  -DQUORVEL_BENCHMARKS=OFF > "$work/configure.log"
build_tests() { cmake --build "$build" -j "$jobs" --target quorvel_unit_tests > "$work/build.log" 2>&1; }
# run_tests: the unit tests, stopping at the first that fails. A mutant
# that hangs is ended after a minute (the tests take seconds), and one that
# runs away with memory meets a limit.
run_tests() {
  (ulimit -v $((2 * 1024 * 1024)) && timeout 60 "$tests" --gtest_fail_fast=1) > "$work/tests.log" 2>&1
}
build_tests || { cat "$work/build.log"; exit 1; }
run_tests || { echo "the unit tests fail without a mutation"; tail -40 "$work/tests.log"; exit 1; }

survived=0
for i in "${!names[@]}"; do
  file=$src/${files[i]}
  original=$(cat "$file"; echo x)
  original=${original%x}
  rest=${original#*"${originals[i]}"}
  if [[ $rest == "$original" || $rest == *"${originals[i]}"* ]]; then
    echo "not once in ${files[i]}: ${originals[i]}"
    exit 1
  fi
  printf '%s' "${original/"${originals[i]}"/"${replacements[i]}"}" > "$file"
  if ! build_tests; then
    echo "the mutant does not build: ${names[i]}"
    cat "$work/build.log"
    exit 1
  fi
  # The shell's word of a mutant that crashed is not wanted here.
  if run_tests 2> /dev/null; then
    printf 'SURVIVED  %s\n' "${names[i]}"
    survived=$((survived + 1))
  else
    # The failing test, or the one that was running when the tests died.
    by=$(sed -n 's/^\[  FAILED  \] \([^ ,]*\).*/\1/p' "$work/tests.log" | head -1)
    [[ -n $by ]] || by="$(sed -n 's/^\[ RUN      \] //p' "$work/tests.log" | tail -1) (died)"
    printf 'caught    %s\n          by %s\n' "${names[i]}" "$by"
  fi
  printf '%s' "$original" > "$file"
done
echo "${#names[@]} mutations, $survived survived"
((survived == 0))
