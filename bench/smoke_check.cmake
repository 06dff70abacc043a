# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
# Runs PROGRAM with ARGS and fails unless it exits with 0 and its output holds
# every string in EXPECT. Used by the smoke tests; it checks no timings.
execute_process(COMMAND ${PROGRAM} ${ARGS}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
message("${output}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with ${status}:\n${errors}")
endif()
foreach(expected IN LISTS EXPECT)
  string(FIND "${output}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the output of ${PROGRAM} lacks \"${expected}\"")
  endif()
endforeach()
