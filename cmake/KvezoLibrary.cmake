# One static library per source folder, made of every .cpp file in it, so adding a file
# needs no CMake edit. Subfolders are libraries of their own, except the ones named in
# ROOMS: those are parts of this library, kept apart only to be found by concern.
function(kvezo_folder_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;ROOMS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(room IN LISTS ARG_ROOMS)
    file(GLOB room_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${room}/*.cpp)
    if(NOT room_sources)
      message(FATAL_ERROR "${name}: room ${room} holds no source")
    endif()
    list(APPEND sources ${room_sources})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# One GoogleTest program per test folder, made of every *_test.cpp file in it. GUI suites
# get the widget test main (offscreen platform, test font) instead of the plain one.
function(kvezo_test_folder name)
  cmake_parse_arguments(ARG "GUI" "SHARDS" "DEPENDS;LABELS;ALONE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gmock)
  set(main kvezo_test_main)
  if(ARG_GUI)
    set(main kvezo_gui_test_main)
  endif()
  if(NOT TARGET ${main})
    message(FATAL_ERROR "${main} missing")
  endif()
  target_link_libraries(${name} PRIVATE ${main})
  kvezo_add_gtest(${name} LABELS ${ARG_LABELS} SHARDS ${ARG_SHARDS} ALONE ${ARG_ALONE})
endfunction()

# How a GoogleTest program reaches CTest. One CTest test per case starts a process for
# every case: under the sanitizers those start-ups (Qt, fonts, the sanitizer's own) cost
# more than the cases, and on a two-core machine they alone took a quarter of an hour. So
# by default each program runs as KVEZO_TEST_SHARDS processes that split its cases between
# them (GoogleTest's sharding), which keeps both cores busy; a failing case is named in the
# shard's output. KVEZO_TEST_CASES=ON lists every case as a test of its own instead.
#
# A program whose cases take minutes gets more shards (SHARDS), and a case or suite that
# alone takes a large part of it a test of its own (ALONE, GoogleTest filters such as
# "Suite.*"; the test is named after the filter), so that no test of the run holds a slot
# far longer than the others.
option(KVEZO_TEST_CASES "One CTest test per GoogleTest case instead of sharded programs" OFF)
set(KVEZO_TEST_SHARDS 3 CACHE STRING "Processes each GoogleTest program is split into")
function(kvezo_add_gtest name)
  cmake_parse_arguments(ARG "" "SHARDS" "LABELS;ALONE" ${ARGN})
  if(KVEZO_TEST_CASES)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "${ARG_LABELS}"
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    return()
  endif()
  set(shards ${KVEZO_TEST_SHARDS})
  if(ARG_SHARDS)
    set(shards ${ARG_SHARDS})
  endif()
  set(rest "")
  foreach(filter IN LISTS ARG_ALONE)
    string(REGEX REPLACE "[^A-Za-z0-9]" "" part "${filter}")
    set(test ${name}.${part})
    add_test(NAME ${test} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "GTEST_FILTER=${filter}" LABELS "${ARG_LABELS}")
    string(APPEND rest ":${filter}")
  endforeach()
  set(environment "GTEST_TOTAL_SHARDS=${shards}")
  if(rest)
    string(SUBSTRING "${rest}" 1 -1 rest)
    list(APPEND environment "GTEST_FILTER=-${rest}")
  endif()
  math(EXPR last "${shards} - 1")
  foreach(shard RANGE ${last})
    set(test ${name}.${shard})
    add_test(NAME ${test} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${test} PROPERTIES
      ENVIRONMENT "${environment};GTEST_SHARD_INDEX=${shard}"
      LABELS "${ARG_LABELS}")
  endforeach()
endfunction()

# Without the times of an earlier run (a fresh clone) ctest starts the tests in the order
# they are made; a test given its usual seconds here starts before every test that has
# none, the longest first, so no slot idles behind one of them at the end of the run.
# Nothing happens where the test does not exist (KVEZO_TEST_CASES=ON).
function(kvezo_test_cost seconds)
  foreach(test IN LISTS ARGN)
    if(TEST ${test})
      set_tests_properties(${test} PROPERTIES COST ${seconds})
    endif()
  endforeach()
endfunction()
