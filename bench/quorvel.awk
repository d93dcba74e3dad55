# The same job as quorvel, as an awk program, for captures without ^Z
# bytes: what quorvel writes to a redirected standard output, byte for byte.
# Run it with LC_ALL=C so that lengths count bytes.
BEGIN {
  RS = "\r"
  printf "\r\nThe Quorvel Locater, courtesy of Tandrick Enterprises\r\n\r\n"
}
{
  line = $0
  # An LF right after a CR belongs to the line end before it.
  if (NR > 1 && substr(line, 1, 1) == "\n") line = substr(line, 2)
  if (length(line) == 9) {
    sector = substr(line, 1, 4)
    printf "%s", sector
    if (sector == substr(line, 6, 4)) printf "Quorvel located in sector %s\r\n", sector
  }
}
END { printf "    " }
