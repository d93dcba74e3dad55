# What every .COM of the DOS build is made of besides its own code: the
# start-up that DOS enters (the processor and memory checks, the stack, the
# zeroed data) and the routines the compiler calls, linked by the tiny
# model's linker script.

# The two files of assembly: nothing the link-time optimiser could read.
set_source_files_properties(
  ${CMAKE_CURRENT_LIST_DIR}/program_entry.cc
  ${CMAKE_CURRENT_LIST_DIR}/processor_check.cc
  PROPERTIES COMPILE_OPTIONS -fno-lto)
add_library(quorvel_dos_startup OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/compiler_routines.cc
  ${CMAKE_CURRENT_LIST_DIR}/processor_check.cc
  ${CMAKE_CURRENT_LIST_DIR}/program_entry.cc)
set(quorvel_com_linker_script ${CMAKE_CURRENT_LIST_DIR}/com_program.ld)

# quorvel_com_program(TARGET NAME): the executable TARGET, whose code
# defines start_program, as the .COM NAME in the top of the build folder.
# TARGET itself is the link's ELF file, for the tools that read symbols.
function(quorvel_com_program target name)
  target_link_libraries(${target} PRIVATE quorvel_dos_startup)
  target_link_options(${target} PRIVATE -T ${quorvel_com_linker_script})
  set_target_properties(${target} PROPERTIES
    SUFFIX .elf
    LINK_DEPENDS ${quorvel_com_linker_script}
    ADDITIONAL_CLEAN_FILES ${CMAKE_BINARY_DIR}/${name})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${target}> ${CMAKE_BINARY_DIR}/${name}
    COMMENT "Making ${name}"
    VERBATIM)
endfunction()

# GCC's 16-bit code is built with its 32-bit headers, which the run-time's
# headers include (<cstring> among them).
include(CheckIncludeFileCXX)
check_include_file_cxx(cstring quorvel_32_bit_headers)
if(NOT quorvel_32_bit_headers)
  message(FATAL_ERROR "The DOS build needs GCC's 32-bit headers: install the Debian package g++-multilib")
endif()
