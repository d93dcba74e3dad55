# The web page: the program built for a Web Worker (quorvel.js and
# quorvel.wasm) and the page's own files, together in build-web/web/, a
# static site that loads nothing from elsewhere.

set(quorvel_site ${PROJECT_BINARY_DIR}/web)

# Debian's emcc runs its JavaScript optimiser at link time with Node, which
# finds the modules it needs (acorn) only on this path.
set(QUORVEL_NODE_PATH /usr/share/nodejs CACHE PATH
    "Where Node finds the JavaScript modules emcc needs")
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${QUORVEL_NODE_PATH})
set_target_properties(quorvel PROPERTIES
  CXX_LINKER_LAUNCHER "${CMAKE_CXX_LINKER_LAUNCHER}"
  SUFFIX .js
  RUNTIME_OUTPUT_DIRECTORY ${quorvel_site})

set(quorvel_worker_link ${PROJECT_SOURCE_DIR}/host/web/worker_link.js)
target_link_options(quorvel PRIVATE
  # Runs only in the worker, which starts it itself.
  -sENVIRONMENT=worker
  # Memory fixed at start: the program needs little, and a capture of any
  # size is read in pieces.
  -sINITIAL_MEMORY=16MB
  -sALLOW_MEMORY_GROWTH=0
  -sTOTAL_STACK=1MB
  # The program waits for the browser's asynchronous reads of the file
  # (worker_link.js), and at its end sleeps until the page ends the worker.
  -sASYNCIFY
  -sASYNCIFY_IMPORTS=['quorvel_read_picked','quorvel_end_run']
  --js-library ${quorvel_worker_link})
set_property(TARGET quorvel APPEND PROPERTY LINK_DEPENDS ${quorvel_worker_link})

# With the web app manifest, and the service worker that keeps the page's
# files for when the network is off.
set(quorvel_page_files index.html page.js style.css worker.js
    manifest.webmanifest service_worker.js)
set(quorvel_page_copies)
foreach(name ${quorvel_page_files})
  add_custom_command(OUTPUT ${quorvel_site}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/web/${name} ${quorvel_site}/${name}
    DEPENDS ${PROJECT_SOURCE_DIR}/web/${name}
    VERBATIM)
  list(APPEND quorvel_page_copies ${quorvel_site}/${name})
endforeach()
# The example capture, which the page's "Try the example" scans.
add_custom_command(OUTPUT ${quorvel_site}/examples/capture.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/examples/capture.txt
          ${quorvel_site}/examples/capture.txt
  DEPENDS ${PROJECT_SOURCE_DIR}/examples/capture.txt
  VERBATIM)
list(APPEND quorvel_page_copies ${quorvel_site}/examples/capture.txt)
add_custom_target(quorvel_page ALL DEPENDS ${quorvel_page_copies})
