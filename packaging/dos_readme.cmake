# Makes README.TXT, the DOS package's README, once QUORVEL.COM is linked:
# the text of packaging/dos_readme.txt with the version, the .COM's size
# and the memory it keeps (program_paragraphs, from the link's symbols)
# filled in, and CR LF line ends, as DOS's own text files have.
#
#   cmake -DTEXT=... -DCOM=... -DELF=... -DNM=... -DVERSION=... -DOUT=... -P dos_readme.cmake
execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
if(NOT symbols MATCHES "([0-9a-f]+) A program_paragraphs")
  message(FATAL_ERROR "${ELF} has no program_paragraphs")
endif()
math(EXPR QUORVEL_MEMORY "0x${CMAKE_MATCH_1} * 16")
file(SIZE ${COM} QUORVEL_SIZE)
set(QUORVEL_VERSION ${VERSION})
configure_file(${TEXT} ${OUT} @ONLY NEWLINE_STYLE CRLF)
# configure_file leaves a file that would not change as it is, and so
# older than what it is made from: made now, it is not made again.
file(TOUCH ${OUT})
