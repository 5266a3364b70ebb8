# Run as `cmake -DPROGRAM=<Kvezo> -DWORK=<folder> -P RunDemoProgram.cmake`: starts the
# console demo for one sweep of 21 points in a fresh folder and checks that it ends with
# success, printing what it promises.

include("${CMAKE_CURRENT_LIST_DIR}/DemoRunFolder.cmake")
execute_process(COMMAND "${PROGRAM}" --console-demo --sweeps 1 --points 21
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 120)
message("${output}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the program ended with ${result}:\n${errors}")
endif()
if(NOT errors STREQUAL "")
  message(FATAL_ERROR "the program wrote to standard error:\n${errors}")
endif()
# The notice, the one sweep's table (rows 0, 2, ..., 20 of 21) and the closing line.
string(REGEX MATCHALL "\n +[0-9]+\\.[0-9][0-9][0-9] +-?[0-9]+\\.[0-9][0-9] +-?[0-9]+\\.[0-9][0-9]" rows "${output}")
list(LENGTH rows count)
foreach(expected "Console demo of the measurement engine" "Sweep 1 of 1\n" "\nDone: 1 sweep measured.\n")
  string(FIND "${output}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "no \"${expected}\" in the output")
  endif()
endforeach()
if(NOT count EQUAL 11)
  message(FATAL_ERROR "the table has ${count} rows, not 11")
endif()
