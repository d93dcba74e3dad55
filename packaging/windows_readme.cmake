# Makes README.txt, the Windows package's README: README.md with CR LF line
# ends, under a name Windows opens in a text editor with a double click.
#
#   cmake -DIN=README.md -DOUT=README.txt -P windows_readme.cmake
file(READ ${IN} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
