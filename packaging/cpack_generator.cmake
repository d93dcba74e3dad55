# Read by CPack for each package it makes: the Debian package takes the
# program linked against the system's libraries, the .tar.gz, for other
# systems, the static one; both take every file of no component.
list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 quorvel_build)
if(CPACK_GENERATOR STREQUAL "TGZ")
  set(quorvel_program static)
else()
  set(quorvel_program dynamic)
endif()
set(CPACK_INSTALL_CMAKE_PROJECTS
  ${quorvel_build} quorvel ${quorvel_program} /
  ${quorvel_build} quorvel Unspecified /)
