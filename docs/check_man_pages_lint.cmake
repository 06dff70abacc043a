# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
# Formats every page of PAGES/man3 with groff's warnings on and with man's,
# the check lintian makes on a package's pages; any message fails. Run from
# PAGES, so that the one-line pages' `.so man3/...` resolve.
# lintian's locale and width, so that its messages are the ones seen here.
set(ENV{LC_ALL} C.UTF-8)
set(ENV{MANWIDTH} 80)
file(GLOB pages RELATIVE ${PAGES} ${PAGES}/man3/*.3)
if(NOT pages)
  message(FATAL_ERROR "no man pages in ${PAGES}/man3")
endif()
set(failed "")
foreach(page IN LISTS pages)
  foreach(command IN ITEMS "${GROFF};-man;-ww;-z;-Tutf8;${page}"
                           "${MAN};--warnings;-E;UTF-8;-l;-Tutf8;-Z;${page}")
    execute_process(COMMAND ${command} WORKING_DIRECTORY ${PAGES}
                    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE messages)
    if(NOT status EQUAL 0 OR NOT messages STREQUAL "")
      string(APPEND failed "${page}: ${messages}\n")
    endif()
  endforeach()
endforeach()
if(failed)
  message(FATAL_ERROR "man pages with warnings:\n${failed}")
endif()
