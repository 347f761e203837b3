# Checks that no source file of a library includes a header of a library it does not
# build on (the table in cmake/Layers.cmake). Run as a script:
#   cmake -DROOT=<repository root> -P cmake/CheckLayers.cmake
# Only quoted includes are read. An include is looked up beside the including file, then
# under Sources/, then under the repository root; one that names a file of the
# repository outside every library, or a file of a library the includer may not use,
# is a fault. Includes found nowhere in the repository (system and package headers) are
# not the table's business. Prints every fault, then fails.

cmake_minimum_required(VERSION 3.25)

if(NOT ROOT)
  message(FATAL_ERROR "CheckLayers.cmake: pass -DROOT=<repository root>")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)

# The table as parallel lists: pattern regex, library; and each library's direct bases.
set(layer_regexes)
set(layer_libraries)
set(libraries)
foreach(line IN LISTS ZEK_LAYERS)
  separate_arguments(words UNIX_COMMAND "${line}")
  list(POP_FRONT words pattern library)
  string(REGEX REPLACE "([][.+?^$(){}|\\\\])" "\\\\\\1" regex "${pattern}")
  string(REPLACE "*" ".*" regex "${regex}")
  list(APPEND layer_regexes "^${regex}$")
  list(APPEND layer_libraries ${library})
  list(APPEND libraries ${library})
  list(APPEND bases_${library} ${words})
endforeach()
list(REMOVE_DUPLICATES libraries)

# Every library a library may use: itself and its bases, followed to the bottom.
foreach(library IN LISTS libraries)
  set(reach ${library})
  set(pending ${bases_${library}})
  while(pending)
    list(POP_FRONT pending base)
    if(NOT base IN_LIST reach)
      list(APPEND reach ${base})
      list(APPEND pending ${bases_${base}})
    endif()
  endwhile()
  set(reach_${library} ${reach})
endforeach()

# The library of a path relative to the root, or "" when no line matches.
function(layer_of path out)
  set(${out} "" PARENT_SCOPE)
  list(LENGTH layer_regexes count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    list(GET layer_regexes ${i} regex)
    if(path MATCHES "${regex}")
      list(GET layer_libraries ${i} library)
      set(${out} ${library} PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# Folders under Sources/ that includes name by their first part ("Core/X.h"); a
# generated header of such a folder counts as one of its files.
file(GLOB source_folders RELATIVE ${ROOT}/Sources LIST_DIRECTORIES true ${ROOT}/Sources/*)

file(GLOB_RECURSE files RELATIVE ${ROOT}
  ${ROOT}/Sources/*.h ${ROOT}/Sources/*.cpp ${ROOT}/Sources/*.inl
  ${ROOT}/fft/*.h ${ROOT}/fft/*.cpp ${ROOT}/fft/*.inl)
list(SORT files)

set(faults)
set(checked 0)
foreach(file IN LISTS files)
  layer_of(${file} library)
  if(NOT library)
    list(APPEND faults "${file}: belongs to no library (add a line to cmake/Layers.cmake)")
    continue()
  endif()
  get_filename_component(folder ${file} DIRECTORY)
  file(STRINGS ${ROOT}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(include IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" name "${include}")
    string(REGEX REPLACE "/.*" "" first "${name}")
    if(EXISTS ${ROOT}/${folder}/${name} AND NOT IS_DIRECTORY ${ROOT}/${folder}/${name})
      file(RELATIVE_PATH target ${ROOT} ${ROOT}/${folder}/${name})
    elseif(EXISTS ${ROOT}/Sources/${name} OR (first IN_LIST source_folders AND NOT first STREQUAL name))
      set(target Sources/${name})
    elseif(EXISTS ${ROOT}/${name})
      set(target ${name})
    else()
      continue()
    endif()
    math(EXPR checked "${checked} + 1")
    layer_of(${target} used)
    if(NOT used)
      list(APPEND faults "${file} (${library}): includes \"${name}\", which belongs to no library")
    elseif(NOT used IN_LIST reach_${library})
      list(APPEND faults "${file} (${library}): includes \"${name}\" of ${used}, which ${library} does not build on")
    endif()
  endforeach()
endforeach()

list(LENGTH files file_count)
if(faults)
  list(LENGTH faults fault_count)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "${fault_count} include(s) break the library order:\n  ${text}")
endif()
message(STATUS "Layers: ${checked} includes of ${file_count} files follow the library order")
