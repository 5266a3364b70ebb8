# Oracle tests: a Python script checks our results against an independent computation
# (numpy, Debian's scikit-rf) while the tests run; no expected number is copied from our
# own code. The script runs under Debian's interpreter, whose packages the install script
# provides (the first python3 on PATH may be another installation), through a runner that
# first restores the numpy aliases Debian's scikit-rf still uses.
set(KVEZO_ORACLE_RUNNER ${CMAKE_CURRENT_LIST_DIR}/oracle_run.py)

# kvezo_oracle_test(<name> SCRIPT <script.py> [ARGS <arguments>...] [LABELS <labels>...])
function(kvezo_oracle_test name)
  cmake_parse_arguments(ARG "" "SCRIPT" "ARGS;LABELS" ${ARGN})
  add_test(NAME ${name} COMMAND /usr/bin/python3 ${KVEZO_ORACLE_RUNNER} ${ARG_SCRIPT} ${ARG_ARGS})
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()
