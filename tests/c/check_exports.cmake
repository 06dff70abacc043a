# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
# Compares the shared library's defined dynamic symbols with the global names
# of the version script.
execute_process(COMMAND ${NM} -D --defined-only ${LIB} OUTPUT_VARIABLE nm_out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*@@RODUVIVIR32_0" found "${nm_out}")
list(TRANSFORM found REPLACE "@@RODUVIVIR32_0" "")
# Some linkers list the version node itself as an absolute symbol.
list(REMOVE_ITEM found RODUVIVIR32_0)
list(SORT found)
file(READ ${MAP} map)
string(REGEX MATCH "global:(.*)local:" block "${map}")
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*;" wanted "${CMAKE_MATCH_1}")
list(TRANSFORM wanted REPLACE ";" "")
list(SORT wanted)
if(NOT found STREQUAL wanted)
  message(FATAL_ERROR "exported: ${found}\nexpected: ${wanted}")
endif()
string(REGEX MATCHALL "\n[0-9a-f]+ [TDBRV] [^\n]*" all_defined "${nm_out}")
foreach(line ${all_defined})
  if(NOT line MATCHES "@@RODUVIVIR32_0" AND NOT line MATCHES " RODUVIVIR32_0$")
    message(FATAL_ERROR "unversioned export:${line}")
  endif()
endforeach()
