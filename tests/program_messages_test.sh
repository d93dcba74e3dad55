#!/usr/bin/env bash
# The built program with standard output a Unix socket of messages
# (SOCK_SEQPACKET and SOCK_DGRAM): a write larger than the socket's send
# buffer is refused whole (EMSGSIZE), and the program sends the output in
# smaller messages instead, so that a reader of the messages in order gets
# exactly the bytes a file gets, none lost and none twice. Each capture's
# output is written to a file and through a socket of each type, with the
# system's send buffer and with the smallest one there is.
#
# A scan's output is 63 + 4n bytes long (the banner block and the erase,
# then 4 bytes a record and 32 more a report): the sizes nearest 64 KiB and
# 1 MiB are 1 byte below and 3 bytes above, and the cases are those.
set -u
source "$(dirname "$0")/script_helpers.sh"
program=$(realpath "$1")
message_reader=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# capture_for SIZE: a capture whose scan writes SIZE bytes (63 + 4n):
# reports, and the few records without one that make up the rest.
capture_for() {
  local left=$(($1 - 63))
  awk -v reports=$((left / 36)) -v others=$((left % 36 / 4)) 'BEGIN {
    for (i = 0; i < others; i++) printf "%04d x%03d\r\n", i, i
    for (i = 0; i < reports; i++) printf "%04d %04d\r\n", i % 10000, i % 10000
  }'
}

: > empty.txt
printf '1234 1234\r\n' > one_record.txt
kib=1024 mib=$((1024 * 1024))
sizes="$((64 * kib - 1)) $((64 * kib + 3)) $((mib - 1)) $((mib + 3)) $((20 * mib - 1))"
captures="empty.txt one_record.txt"
for size in $sizes; do
  capture_for "$size" > "output_$size.txt"
  captures+=" output_$size.txt"
done

for capture in $captures; do
  "$program" "$capture" > file.out
  rc=$?
  check "$capture to a file: exit code 0" test $rc = 0
  case $capture in
    output_*) check "$capture to a file: the size it was made for" \
      test "$(wc -c < file.out)" = "${capture//[^0-9]/}" ;;
  esac
  for type in seqpacket dgram; do
    # 0: the system's send buffer; 1: the smallest one it gives.
    for send_buffer in 0 1; do
      name="$capture through a $type socket (send buffer $send_buffer)"
      "$message_reader" "$type" "$send_buffer" "$program" "$capture" > socket.out 2> socket.err
      rc=$?
      check "$name: exit code 0" test $rc = 0 || cat socket.err
      check "$name: the bytes of a file" cmp -s socket.out file.out ||
        echo "  $(wc -c < socket.out) bytes where a file has $(wc -c < file.out)"
    done
  done
done

finish
