# Installs the build into a scratch prefix and checks that the reader of Access files lies beside
# the programs there and reads a file: the programs look for it in their own folder.
# -DBUILD_DIR=... -DPREFIX=... -DINSTALL_DIR=... -DJET_FILE=...
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed: ${rc}")
endif()
# Devared's installation folder: the reader has no link in <prefix>/bin.
set(bin ${PREFIX}/${INSTALL_DIR})
foreach(program devared tljetreader)
  if(NOT EXISTS ${bin}/${program})
    message(FATAL_ERROR "${program} is not installed in ${bin}")
  endif()
endforeach()
execute_process(COMMAND ${bin}/tljetreader ${JET_FILE} DateTest RESULT_VARIABLE rc OUTPUT_VARIABLE answer)
file(REMOVE_RECURSE ${PREFIX})
if(NOT rc EQUAL 0 OR NOT answer MATCHES "TLJET1")
  message(FATAL_ERROR "the installed reader did not read ${JET_FILE}: ${rc}")
endif()
