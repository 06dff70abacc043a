# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
# Fails unless the committed man pages (COMMITTED/man3) are exactly what the
# generator writes from Doxygen's XML of the headers: a comment changed
# without `--target man_pages` shows here as the page that differs.
file(REMOVE_RECURSE ${FRESH})
execute_process(COMMAND ${PYTHON} ${GENERATOR} ${XML} ${FRESH} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gen_man_pages.py failed")
endif()
file(GLOB fresh RELATIVE ${FRESH}/man3 ${FRESH}/man3/*)
file(GLOB committed RELATIVE ${COMMITTED}/man3 ${COMMITTED}/man3/*)
list(SORT fresh)
list(SORT committed)
if(NOT fresh STREQUAL committed)
  message(FATAL_ERROR "docs/man/man3 holds ${committed}\nthe headers give ${fresh}\n"
                      "run: cmake --build BUILD --target man_pages")
endif()
foreach(page IN LISTS fresh)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${FRESH}/man3/${page}
                          ${COMMITTED}/man3/${page} RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "docs/man/man3/${page} differs from what the headers give "
                        "(${FRESH}/man3/${page}); run: cmake --build BUILD --target man_pages")
  endif()
endforeach()
