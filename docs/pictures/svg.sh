#!/usr/bin/env bash
# The README's terminal picture, an SVG drawn from the screen's text
# (screen.sh): light grey on black, one text row a line, an underline
# cursor, as tall as the rows shown and the cursor's.
#
#   svg.sh SCREEN.txt SCREEN.cursor > PICTURE.svg
set -u
read -r column row < "$2"
awk -v column="$column" -v row="$row" '
  { rows[NR - 1] = $0 }
  END {
    n = (row + 1 > NR) ? row + 1 : NR
    cell_w = 8.4; cell_h = 18; pad = 12
    width = 80 * cell_w + 2 * pad; height = n * cell_h + 2 * pad
    printf "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n", width, height, width, height
    printf "<rect width=\"100%%\" height=\"100%%\" rx=\"6\" fill=\"#000000\"/>\n"
    printf "<g font-family=\"DejaVu Sans Mono, Menlo, Consolas, monospace\" font-size=\"14\" fill=\"#aaaaaa\" xml:space=\"preserve\">\n"
    for (i = 0; i < NR; i += 1) {
      text = rows[i]
      gsub(/&/, "\\&amp;", text); gsub(/</, "\\&lt;", text); gsub(/>/, "\\&gt;", text)
      if (text != "") printf "<text x=\"%d\" y=\"%.1f\" textLength=\"%.1f\">%s</text>\n", pad, pad + (i + 1) * cell_h - 5, length(rows[i]) * cell_w, text
    }
    printf "</g>\n"
    printf "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"2\" fill=\"#aaaaaa\"/>\n", pad + column * cell_w, pad + (row + 1) * cell_h - 3, cell_w
    printf "</svg>\n"
  }
' "$1"
