# Each target compiles its files in batches (a unity build): on the two-core CI machine
# the per-file builds took most of its time limit, and most of a file's compile time was
# parsing headers that its neighbours parse again. Files of one batch share a translation
# unit, so names in their anonymous namespaces must not collide; the files listed in
# cmake/unity-separate.txt keep helper names that another file of their target also uses
# and are compiled on their own. KVEZO_UNITY=OFF compiles every file on its own, which
# checks that each includes what it uses.
option(KVEZO_UNITY "Compile each target's files in batches" ON)
if(KVEZO_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
endif()

function(kvezo_source_directories dir out)
  set(all ${dir})
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    kvezo_source_directories(${sub} found)
    list(APPEND all ${found})
  endforeach()
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# Called once every target exists: source properties belong to the directory that made
# the target, so the listed files are marked in every directory.
function(kvezo_unity_separate_files)
  if(NOT KVEZO_UNITY)
    return()
  endif()
  file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/unity-separate.txt lines REGEX "^[^#]")
  set(files "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line)
      if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${line})
        message(FATAL_ERROR "cmake/unity-separate.txt names ${line}, which does not exist")
      endif()
      list(APPEND files ${CMAKE_SOURCE_DIR}/${line})
    endif()
  endforeach()
  kvezo_source_directories(${CMAKE_SOURCE_DIR} dirs)
  set_source_files_properties(${files} DIRECTORY ${dirs} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
