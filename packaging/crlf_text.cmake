# Copies a text file with CR LF line ends, as the text files of Windows and
# DOS have them, for the packages of those systems.
#
#   cmake -DIN=README.md -DOUT=README.txt -P crlf_text.cmake
file(READ ${IN} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
