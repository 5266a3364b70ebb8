# Run as `cmake -DPROGRAM=<Kvezo> -DWORK=<folder> -P RunDemoFullOutput.cmake`: the program's
# standard output goes to /dev/full, where nothing can be written; it must say so on
# standard error and end with failure.

include("${CMAKE_CURRENT_LIST_DIR}/DemoRunFolder.cmake")
execute_process(COMMAND "${PROGRAM}" --console-demo --sweeps 1 --points 21
  RESULT_VARIABLE result OUTPUT_FILE /dev/full ERROR_VARIABLE errors TIMEOUT 120)
if(result EQUAL 0)
  message(FATAL_ERROR "the program ended with success although its output was lost")
endif()
string(FIND "${errors}" "Cannot write to standard output: No space left on device" at)
if(at EQUAL -1)
  message(FATAL_ERROR "standard error does not name the failed output:\n${errors}")
endif()
