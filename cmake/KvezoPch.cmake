# Precompiled headers. Under the sanitizers a test batch spent about a third of its compile
# time parsing GoogleTest, the standard library and Qt again; a precompiled header is
# parsed once and then loaded. One header is built per family of compile flags and reused
# by every target of that family (a header precompiled without -fPIC is refused by a file
# compiled with it, and Qt's consumers compile with -fPIC):
#   kvezo_pch_tests     GoogleTest and the standard library, for the test programs
#                       without Qt;
#   kvezo_pch_tests_qt  the same with Qt Widgets and QtTest, for the test programs with Qt;
#   kvezo_pch_qt        the standard library and Qt Widgets, for the libraries, programs and
#                       benchmarks with Qt (no GoogleTest in the program);
#   kvezo_pch_std       the standard library, for the other libraries and programs.
# The headers are only added in front of each file: every file still includes what it
# uses, which KVEZO_UNITY=OFF checks, so it builds without them.
option(KVEZO_PCH "Precompile the common headers (only with KVEZO_UNITY)" ON)

set(KVEZO_PCH_DIR ${CMAKE_CURRENT_LIST_DIR}/pch)

# A static library holding nothing but the precompiled header of one family; the family's
# other targets reuse its header.
function(kvezo_pch_carrier name header)
  add_library(${name} STATIC ${KVEZO_PCH_DIR}/Carrier.cpp)
  target_precompile_headers(${name} PRIVATE ${KVEZO_PCH_DIR}/${header})
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
  target_link_libraries(${name} PRIVATE ${ARGN})
endfunction()

# Whether compiling `target` takes Qt's usage requirements (and so -fPIC): a link to Qt that
# is not link-only, directly or through the interface of a library it links.
function(kvezo_takes_qt target property out)
  get_property(known GLOBAL PROPERTY KVEZO_TAKES_QT_${target}_${property} SET)
  if(known)
    get_property(result GLOBAL PROPERTY KVEZO_TAKES_QT_${target}_${property})
    set(${out} ${result} PARENT_SCOPE)
    return()
  endif()
  set(result OFF)
  get_target_property(links ${target} ${property})
  if(links)
    foreach(link IN LISTS links)
      if(link MATCHES "^\\$<LINK_ONLY:")
        continue()
      endif()
      if(link MATCHES "^Qt6::")
        set(result ON)
        break()
      endif()
      if(TARGET ${link})
        get_target_property(imported ${link} IMPORTED)
        if(NOT imported)
          kvezo_takes_qt(${link} INTERFACE_LINK_LIBRARIES found)
          if(found)
            set(result ON)
            break()
          endif()
        endif()
      endif()
    endforeach()
  endif()
  set_property(GLOBAL PROPERTY KVEZO_TAKES_QT_${target}_${property} ${result})
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(kvezo_directory_targets dir out)
  kvezo_source_directories(${dir} dirs)
  set(all "")
  foreach(d IN LISTS dirs)
    get_property(targets DIRECTORY ${d} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND all ${targets})
  endforeach()
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# Called once every target exists. A target compiled with other warning options or
# visibility (the embedded resources, the fake meter libraries) keeps its own parsing.
function(kvezo_precompile_headers)
  # Only clang's builds (the sanitizer builds of scripts/test.sh) were measured with them;
  # GCC's build keeps parsing every header.
  if(NOT KVEZO_UNITY OR NOT KVEZO_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  find_package(Qt6 COMPONENTS Widgets Test)
  set(have_qt OFF)
  if(TARGET Qt6::Widgets AND TARGET Qt6::Test)
    set(have_qt ON)
  endif()
  kvezo_directory_targets(${CMAKE_SOURCE_DIR} targets)
  set(made "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY)$")
      continue()
    endif()
    get_target_property(options ${target} COMPILE_OPTIONS)
    get_property(common DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY COMPILE_OPTIONS)
    if(NOT "${options}" STREQUAL "${common}")
      continue()
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
    set(test OFF)
    if(links AND links MATCHES "(^|;)(GTest::gtest|kvezo_test_main|kvezo_gui_test_main)(;|$)")
      set(test ON)
    endif()
    kvezo_takes_qt(${target} LINK_LIBRARIES qt)
    if(test AND qt)
      set(carrier kvezo_pch_tests_qt)
    elseif(test)
      set(carrier kvezo_pch_tests)
    elseif(qt)
      set(carrier kvezo_pch_qt)
    else()
      set(carrier kvezo_pch_std)
    endif()
    if(qt AND NOT have_qt)
      continue()
    endif()
    if(NOT carrier IN_LIST made)
      list(APPEND made ${carrier})
      if(carrier STREQUAL "kvezo_pch_tests")
        kvezo_pch_carrier(${carrier} TestsPch.h GTest::gtest)
      elseif(carrier STREQUAL "kvezo_pch_tests_qt")
        # QtTest's headers without its per-target definitions (the source and build
        # folders of the test), which would differ from each consumer's.
        kvezo_pch_carrier(${carrier} TestsQtPch.h GTest::gtest Qt6::Widgets)
        target_include_directories(${carrier} SYSTEM PRIVATE
          $<TARGET_PROPERTY:Qt6::Test,INTERFACE_INCLUDE_DIRECTORIES>)
      elseif(carrier STREQUAL "kvezo_pch_qt")
        kvezo_pch_carrier(${carrier} QtPch.h Qt6::Widgets)
      else()
        kvezo_pch_carrier(${carrier} Std.h)
      endif()
    endif()
    target_precompile_headers(${target} REUSE_FROM ${carrier})
  endforeach()
endfunction()
