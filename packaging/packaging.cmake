# The packages CPack makes (`cpack --config build/CPackConfig.cmake`, or the
# `package` target): on Linux a Debian package and a .tar.gz of the same
# files but with the static program, on Windows a .zip with quorvel.exe,
# the README and the licence, for DOS a .zip with QUORVEL.COM, README.TXT and LICENSE.TXT.
#
# Sets quorvel_man_page and quorvel_changelog, the files the install rules
# put in place: gzip-compressed as Debian wants them (best compression, no
# name or time stamp in the header) where gzip is there.

# quorvel_crlf_text(TARGET SOURCE NAME): the build makes NAME in the build
# folder, the source file SOURCE with CR LF line ends.
function(quorvel_crlf_text target source name)
  set(out ${PROJECT_BINARY_DIR}/${name})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/${source} -DOUT=${out}
            -P ${PROJECT_SOURCE_DIR}/packaging/crlf_text.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/${source} ${PROJECT_SOURCE_DIR}/packaging/crlf_text.cmake
    COMMENT "Making ${name}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${out})
endfunction()

set(quorvel_man_page ${PROJECT_SOURCE_DIR}/man/quorvel.1)
set(quorvel_changelog ${PROJECT_SOURCE_DIR}/debian/changelog)
find_program(QUORVEL_GZIP gzip)
mark_as_advanced(QUORVEL_GZIP)
if(QUORVEL_GZIP AND NOT WIN32 AND NOT DOS)
  set(quorvel_compressed)
  foreach(source man/quorvel.1 debian/changelog)
    get_filename_component(name ${source} NAME)
    set(copy ${PROJECT_BINARY_DIR}/packaging/${name})
    add_custom_command(OUTPUT ${copy}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${source} ${copy}
      COMMAND ${QUORVEL_GZIP} -9 -n -f ${copy}
      DEPENDS ${PROJECT_SOURCE_DIR}/${source}
      COMMENT "Compressing ${source}"
      VERBATIM)
    list(APPEND quorvel_compressed ${copy}.gz)
  endforeach()
  add_custom_target(quorvel_compressed_documents ALL DEPENDS ${quorvel_compressed})
  set(quorvel_man_page ${PROJECT_BINARY_DIR}/packaging/quorvel.1.gz)
  set(quorvel_changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
endif()

# Installed folders are world-readable whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "quorvel maintainers")
set(CPACK_PACKAGE_CONTACT "quorvel maintainers <maintainers@quorvel.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "find the capture records whose two sector fields are equal")
set(CPACK_PACKAGE_DESCRIPTION
"quorvel scans a text capture file for records whose two fields are equal.
A record is a line of exactly 9 bytes: a 4-byte sector, a separator byte
and a second 4-byte field. Every record's sector is shown as a progress
value at the start of the current row, and every record whose fields are
equal is reported on a row of its own; other lines are passed over.
Lines end at CR (CR LF too), and a ^Z byte ends the data.")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
if(WIN32)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_GENERATOR ZIP)
elseif(DOS)
  # quorvel-<version>-dos.zip, whose files unpack where it is unpacked: a
  # folder named like the .zip is no DOS name. A .COM is no file to strip.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME dos)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_STRIP_FILES ON)
  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The architecture the program is built for, which a cross or multilib
  # toolchain (cmake/linux-i386.cmake) makes another than the machine's.
  find_program(QUORVEL_DPKG_ARCHITECTURE dpkg-architecture)
  mark_as_advanced(QUORVEL_DPKG_ARCHITECTURE)
  if(QUORVEL_DPKG_ARCHITECTURE AND CMAKE_LIBRARY_ARCHITECTURE)
    execute_process(
      COMMAND ${QUORVEL_DPKG_ARCHITECTURE} -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
      OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endif()

if(NOT WIN32 AND NOT DOS)
  # The .tar.gz, for systems without Debian's tools, also carries the README
  # and the licence at its top, where its unpacker looks first; the Debian
  # package has its copyright file instead. Read by CPack for each package
  # it makes; a source package has its own installed folders.
  set(quorvel_tgz_documents ${PROJECT_BINARY_DIR}/packaging/tgz-documents)
  configure_file(${PROJECT_SOURCE_DIR}/README.md ${quorvel_tgz_documents}/README.md COPYONLY)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${quorvel_tgz_documents}/LICENSE COPYONLY)
  file(WRITE ${PROJECT_BINARY_DIR}/packaging/per_package.cmake
    "if(CPACK_GENERATOR STREQUAL \"TGZ\" AND NOT CPACK_INSTALLED_DIRECTORIES)\n"
    "  set(CPACK_INSTALLED_DIRECTORIES \"${quorvel_tgz_documents};.\")\n"
    "endif()\n")
  # Which program each takes: the .tar.gz the static one, where it is built.
  if(TARGET quorvel_static)
    file(APPEND ${PROJECT_BINARY_DIR}/packaging/per_package.cmake
      "include(\"${PROJECT_SOURCE_DIR}/packaging/cpack_generator.cmake\")\n")
  endif()
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/packaging/per_package.cmake)
endif()

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES /\\.git/ /build[^/]*/ /\\.cache/ fuzz-[^/]*\\.log$)
include(CPack)
