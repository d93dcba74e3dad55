# The tools the test scripts need. A script that finds its tool missing
# ends with exit code 77 (tests/script_helpers.sh), which ctest reports as
# a skip; configuring says in one line what brings every missing tool, so
# that a newcomer sees it before the tests run.
set(QUORVEL_SKIP_RETURN_CODE 77)

# quorvel_skip_missing_tools(SCRIPT_GLOB... [ALSO PATH COMMAND]): every
# test of this folder is skipped on exit code 77; the `require TOOL
# PACKAGE` lines of the scripts that SCRIPT_GLOB finds are read, and the
# package of each TOOL that is not there is kept for the report. ALSO
# keeps COMMAND for the report when PATH does not exist.
function(quorvel_skip_missing_tools)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "ALSO")
  get_property(tests DIRECTORY PROPERTY TESTS)
  if(tests)
    set_tests_properties(${tests} PROPERTIES SKIP_RETURN_CODE ${QUORVEL_SKIP_RETURN_CODE})
  endif()
  file(GLOB scripts ${arg_UNPARSED_ARGUMENTS})
  foreach(script ${scripts})
    file(STRINGS ${script} lines REGEX "require ")
    foreach(line ${lines})
      unset(found)
      # `require TOOL PACKAGE`, at the start of a line or after a `;`, with
      # TOOL a word or "${VARIABLE:-DEFAULT}"; a TOOL given by the build
      # ("$nm") is the build's own to find.
      if(line MATCHES "(^|; )require (\"\\\${[A-Z_]+:-([^}\"]+)}\"|([^ \"$;]+)) ([a-z0-9.+-]+)")
        set(tool ${CMAKE_MATCH_3}${CMAKE_MATCH_4})
        set(package ${CMAKE_MATCH_5})
        if(tool MATCHES "^/")
          set(found FALSE)
          if(EXISTS ${tool})
            set(found TRUE)
          endif()
        else()
          # Looked up as the scripts do: on PATH alone.
          find_program(found ${tool} NO_CACHE NO_DEFAULT_PATH PATHS ENV PATH)
        endif()
        if(NOT found)
          set_property(GLOBAL APPEND PROPERTY quorvel_missing_packages ${package})
        endif()
      endif()
    endforeach()
  endforeach()
  if(arg_ALSO)
    list(GET arg_ALSO 0 path)
    list(GET arg_ALSO 1 command)
    if(NOT EXISTS ${path})
      set_property(GLOBAL APPEND PROPERTY quorvel_missing_commands ${command})
    endif()
  endif()
endfunction()

# quorvel_report_missing_tools(): one line naming every missing package
# with the command that installs them all.
function(quorvel_report_missing_tools)
  get_property(packages GLOBAL PROPERTY quorvel_missing_packages)
  get_property(commands GLOBAL PROPERTY quorvel_missing_commands)
  set(remedies)
  if(packages)
    list(REMOVE_DUPLICATES packages)
    list(SORT packages)
    list(JOIN packages " " packages)
    list(APPEND remedies "apt-get install ${packages}")
  endif()
  list(APPEND remedies ${commands})
  if(remedies)
    list(JOIN remedies "; " remedies)
    message(STATUS "quorvel: the tests whose tools are missing will be skipped; "
                   "to run them: ${remedies}")
  endif()
endfunction()
