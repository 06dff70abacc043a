# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
# Fails unless the C block of DOC that follows its line "<!-- The block below
# is EXAMPLE ... -->" is the example program EXAMPLE, byte for byte.
file(READ ${DOC} doc)
file(READ ${EXAMPLE} example)
get_filename_component(name ${EXAMPLE} NAME)
string(REGEX MATCH "<!-- The block below is [^\n]*${name}[^\n]*-->\n```c\n" marker "${doc}")
if(NOT marker)
  message(FATAL_ERROR "${DOC} has no marked C block for ${name}")
endif()
string(FIND "${doc}" "${marker}" at)
string(LENGTH "${marker}" marker_length)
math(EXPR start "${at} + ${marker_length}")
string(SUBSTRING "${doc}" ${start} -1 rest)
string(FIND "${rest}" "\n```\n" end)
if(end EQUAL -1)
  message(FATAL_ERROR "${DOC}: the C block for ${name} does not end")
endif()
math(EXPR end "${end} + 1")
string(SUBSTRING "${rest}" 0 ${end} shown)
if(NOT shown STREQUAL example)
  message(FATAL_ERROR "${DOC} shows another ${name} than tests/c has; copy the file into the block")
endif()
