# Installs the build into a scratch prefix and checks what lands there: the programs (which
# answer --version), the manual pages (which groff reads without a warning, where groff is
# installed, and which name the documentation folder under that prefix) and the documentation
# with the sample collection, QUIL.CFG and QUIL.DAT side by side.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DVERSION=... -P install_check.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

foreach(file IN ITEMS
    bin/quillar bin/quilcmd bin/quilexport
    share/man/man1/quillar.1 share/man/man1/quilcmd.1 share/man/man1/quilexport.1
    share/doc/quillar/README.md share/doc/quillar/QUIL.CFG share/doc/quillar/QUIL.DAT
    share/doc/quillar/examples/make-collection.sh share/doc/quillar/examples/QUIL.DAT
    share/doc/quillar/examples/sources/UTIL/FILE_ID.DIZ)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

foreach(program IN ITEMS quillar quilcmd quilexport)
  execute_process(COMMAND ${PREFIX}/bin/${program} --version
                  OUTPUT_VARIABLE out RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT out STREQUAL "${program} ${VERSION}\n")
    message(FATAL_ERROR "${program} --version gave ${status}: ${out}")
  endif()
endforeach()

# The sample QUIL.CFG is a DOS text file, as the program reads it.
file(READ ${PREFIX}/share/doc/quillar/QUIL.CFG cfg HEX)
if(NOT cfg MATCHES "^(([0-9a-f][0-9a-f])*0d0a)+$")
  message(FATAL_ERROR "the sample QUIL.CFG does not end every line in CR LF")
endif()

find_program(GROFF groff)
if(GROFF)
  foreach(page IN ITEMS quillar quilcmd quilexport)
    execute_process(COMMAND ${GROFF} -man -Tutf8 -ww -z ${PREFIX}/share/man/man1/${page}.1
                    ERROR_VARIABLE warnings RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
      message(FATAL_ERROR "${page}.1: ${warnings}")
    endif()
    file(READ ${PREFIX}/share/man/man1/${page}.1 text)
    if(NOT text MATCHES "\"quillar ${VERSION}\"")
      message(FATAL_ERROR "${page}.1 does not carry the version ${VERSION}")
    endif()
  endforeach()
endif()
# The manual page names the documentation folder of the prefix it was installed under.
file(READ ${PREFIX}/share/man/man1/quillar.1 text)
string(FIND "${text}" "\n.IR ${PREFIX}/share/doc/quillar/ .\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "quillar.1 does not name ${PREFIX}/share/doc/quillar/")
endif()
file(REMOVE_RECURSE ${PREFIX})
message(STATUS "installed and checked")
