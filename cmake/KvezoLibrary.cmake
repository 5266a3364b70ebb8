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
  cmake_parse_arguments(ARG "GUI" "" "DEPENDS;LABELS" ${ARGN})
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
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${ARG_LABELS}"
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
