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
#   kvezo_pch_std       the standard library, for the other libraries and programs;
#   kvezo_pch_std_o1    the same, optimised, for a library the sanitizer build optimises.
# The headers are only added in front of each file: every file still includes what it
# uses, which KVEZO_UNITY=OFF checks, so it builds without them.
option(KVEZO_PCH "Precompile the common headers (only with KVEZO_UNITY)" ON)
# With the headers precompiled, every batch still generated code for each inline function
# and template instance of the headers it used (with the sanitizers' instrumentation), and
# the linker threw all but one copy away. Clang can generate that code once, from the
# precompiled header itself: the batches then only call it.
option(KVEZO_PCH_CODEGEN "With KVEZO_PCH and clang: the headers' inline code compiled once per family" ON)

set(KVEZO_PCH_DIR ${CMAKE_CURRENT_LIST_DIR}/pch)

# A static library built around the precompiled header of one family; the family's other
# targets reuse its header. With KVEZO_PCH_CODEGEN it also holds the object compiled from
# that header: the code of its inline functions and of the template instances it makes,
# which the family's objects only call. Those definitions are weak (one-definition-rule
# linkage), so a program that gets the object through several families or libraries
# keeps one copy. The object also calls into the libraries whose headers the family's
# header includes, so the carrier passes them on to every link: the header compiles with
# the usage requirements of the COMPILE libraries, and the object also calls into the
# LINK_ONLY ones, whose own definitions (QtTest's folders of the test) would differ from
# each consumer's.
function(kvezo_pch_carrier name header)
  cmake_parse_arguments(ARG "" "" "COMPILE;LINK_ONLY" ${ARGN})
  add_library(${name} STATIC ${KVEZO_PCH_DIR}/Carrier.cpp)
  target_precompile_headers(${name} PRIVATE ${KVEZO_PCH_DIR}/${header})
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
  target_link_libraries(${name} PRIVATE ${ARG_COMPILE})
  if(KVEZO_PCH_CODEGEN)
    foreach(library IN LISTS ARG_LINK_ONLY)
      set_property(TARGET ${name} APPEND PROPERTY INTERFACE_LINK_LIBRARIES "$<LINK_ONLY:${library}>")
    endforeach()
    target_compile_options(${name} PRIVATE -fpch-codegen -fpch-debuginfo)
    # CMake names the header it precompiles so in a single-configuration build.
    set(pch ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${name}.dir/cmake_pch.hxx.pch)
    target_sources(${name} PRIVATE ${pch})
    # Compiled as what it is, a precompiled AST (CMake puts "-x c++" in front), with the
    # target's own code generation flags (sanitizers, -fPIC, debug). Ninja learns that it
    # needs the header from OBJECT_DEPENDS: the source is named by its absolute path,
    # the header's build step by a relative one. An AST input lists no dependencies, so
    # the dependency-file flags go unused.
    set_source_files_properties(${pch} PROPERTIES GENERATED ON LANGUAGE CXX
      SKIP_PRECOMPILE_HEADERS ON OBJECT_DEPENDS ${pch}
      COMPILE_OPTIONS "-x;ast;-Wno-unused-command-line-argument")
  endif()
endfunction()

# `target` compiles with the carrier's header; with KVEZO_PCH_CODEGEN it calls the code in
# the carrier's object, so every link that takes `target` takes the carrier after it. Set
# on the properties rather than through target_link_libraries, whose plain and keyword
# forms cannot be mixed on one target.
function(kvezo_use_pch_carrier target carrier)
  target_precompile_headers(${target} REUSE_FROM ${carrier})
  if(NOT KVEZO_PCH_CODEGEN)
    return()
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_LIBRARIES ${carrier})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "STATIC_LIBRARY")
    set_property(TARGET ${target} APPEND PROPERTY INTERFACE_LINK_LIBRARIES "$<LINK_ONLY:${carrier}>")
  endif()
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
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  # The fuzz configuration's coverage instrumentation gives every function of an object an
  # entry in tables the link keeps whole, so the links' --gc-sections (below) can no
  # longer drop the header code nothing calls, and its calls into what libstdc++ does not
  # export fail the link. Its few targets parse the headers instead.
  if(multi_config OR KVEZO_FUZZ)
    set(KVEZO_PCH_CODEGEN OFF)
  endif()
  find_package(Qt6 COMPONENTS Widgets Test)
  set(have_qt OFF)
  if(TARGET Qt6::Widgets AND TARGET Qt6::Test)
    set(have_qt ON)
  endif()
  kvezo_directory_targets(${CMAKE_SOURCE_DIR} targets)
  set(made "")
  set(uses "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY)$")
      continue()
    endif()
    get_target_property(options ${target} COMPILE_OPTIONS)
    get_property(common DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY COMPILE_OPTIONS)
    # A library optimised in the sanitizer build (CMakeLists.txt) has a family of its
    # own: a header precompiled without optimisation is refused by a file compiled with it.
    set(optimised OFF)
    if("${options}" STREQUAL "${common};-O1")
      set(optimised ON)
    elseif(NOT "${options}" STREQUAL "${common}")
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
    if(optimised)
      if(test OR qt)
        continue()
      endif()
      set(carrier kvezo_pch_std_o1)
    endif()
    if(qt AND NOT have_qt)
      continue()
    endif()
    if(NOT carrier IN_LIST made)
      list(APPEND made ${carrier})
      if(carrier STREQUAL "kvezo_pch_tests")
        kvezo_pch_carrier(${carrier} TestsPch.h COMPILE GTest::gtest LINK_ONLY GTest::gmock)
      elseif(carrier STREQUAL "kvezo_pch_tests_qt")
        # QtTest's headers without its per-target definitions (the source and build
        # folders of the test), which would differ from each consumer's.
        kvezo_pch_carrier(${carrier} TestsQtPch.h COMPILE GTest::gtest Qt6::Widgets
          LINK_ONLY GTest::gmock Qt6::Test)
        target_include_directories(${carrier} SYSTEM PRIVATE
          $<TARGET_PROPERTY:Qt6::Test,INTERFACE_INCLUDE_DIRECTORIES>)
      elseif(carrier STREQUAL "kvezo_pch_qt")
        kvezo_pch_carrier(${carrier} QtPch.h COMPILE Qt6::Widgets)
      elseif(carrier STREQUAL "kvezo_pch_std_o1")
        kvezo_pch_carrier(${carrier} Std.h)
        target_compile_options(${carrier} PRIVATE -O1)
      else()
        kvezo_pch_carrier(${carrier} Std.h)
      endif()
    endif()
    # Linked after the walk: a link added now would change what later targets take.
    list(APPEND uses ${target} ${carrier})
  endforeach()
  while(uses)
    list(POP_FRONT uses target carrier)
    kvezo_use_pch_carrier(${target} ${carrier})
  endwhile()
  # The object compiled from a header holds every inline function of it, also those no
  # program calls, and a few of those call what the libraries do not export: a private
  # constructor of std::filesystem::path (through QFile), GoogleTest's printers of char8_t
  # strings, which its library was built without. The links drop the code nothing
  # reaches, so those calls are never resolved; a call that is reached still fails.
  if(KVEZO_PCH_CODEGEN AND made)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
        target_link_options(${target} PRIVATE LINKER:--gc-sections)
      endif()
    endforeach()
  endif()
endfunction()
