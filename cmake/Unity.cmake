# Unity builds (BREVANTIS_UNITY): each target's sources are compiled in batches, a
# batch being one translation unit that includes several sources in turn. The headers
# a batch shares (GoogleTest, the framework, the fixtures) are then parsed, instantiated
# and compiled once per batch instead of once per file, which is most of what the
# sanitizer builds spend.
#
# A source joins its target's batches unless it is listed below. Sources with their own
# compile options or definitions (the tests' build paths) never join: CMake compiles them
# alone. Files that need options of their own and can share a batch go into a library
# that carries the options instead (the FFT's CPU levels: fft/CMakeLists.txt). Every batch is one translation unit, so two files of
# a batch must not define the same name at namespace scope, anonymous namespaces and
# `static` included. A file that does, and cannot simply rename its helper, is listed
# in ZEK_UNITY_ALONE (its path from the repository root; "*" matches anything) and is
# compiled on its own. Batches follow the sources' alphabetical order, so a new file may
# land in a batch beside any other of its target: the default preset builds without
# unity batches, which keeps every file compiling on its own includes.
#
# Every target of the build takes part (CMAKE_UNITY_BUILD); a target that wants another
# batch size sets its UNITY_BUILD_BATCH_SIZE property. Larger batches save more repeated
# work but leave fewer jobs to share among the cores, and a source edited during
# development recompiles its whole batch.

set(ZEK_UNITY_BATCH 8 CACHE STRING "Sources per unity batch, unless a target sets its own size")

# Files compiled on their own in unity builds (see above), each with its reason.
# Most define a helper or constant under a name another file of their target uses too.
set(ZEK_UNITY_ALONE
  # Xlib's interface for extensions (Xlibint.h), whose macros would reach the batch
  Sources/Platform/X11Errors.cpp
  Sources/Audio/CAudioInterfaceClient.cpp
  Sources/Audio/Filters/CAudioFilterFIRLPGen.cpp
  Sources/Audio/Filters/CAudioFilterLPHP1Gen.cpp
  Sources/Audio/Filters/CAudioFilterMagnusGen.cpp
  Sources/Audio/Filters/CAudioFilterRBJGen.cpp
  Sources/Audio/Processes/CModResampler.cpp
  Sources/Audio/Processes/CModFilterIIR.cpp
  Sources/Core/CFileReader.cpp
  Sources/Core/CFileWriter.cpp
  Sources/Core/CInputStreamCompressed.cpp
  Sources/Other/CParamInterfaceClient.cpp
  Sources/UI/Parameters/CUIParam.cpp
  # framed(), also defined in CPresetManager.cpp
  Sources/UI/Presets/CPresetManagerFiles.cpp
  Sources/UI/Parameters/CUIParamUpdateHandler.cpp
  tests/Audio/CAudioParamStorageTest.cpp
  tests/Audio/CAudioParamStoredFormTest.cpp
  tests/Audio/CAudioParamTest.cpp
  tests/Audio/CAudioParamUndoTest.cpp
  tests/Audio/CAudioVizDataTest.cpp
  tests/Audio/CAudioVizSlotManagerTest.cpp
  tests/Audio/Converters/CAudioParamConverterTest.cpp
  tests/Audio/Converters/CAudioParamConverterTimeTest.cpp
  tests/Audio/Filters/DCDAWVectorKernelsTest.cpp
  tests/Audio/Processes/CIIRStageTest.cpp
  tests/Audio/Processes/CModFilterIIRTest.cpp
  tests/Audio/Processes/GainPolarityBypassTest.cpp
  tests/Audio/VST/CAudioWrapperVST3Test.cpp
  tests/Core/CDataSetTest.cpp
  tests/Core/CVariantTest.cpp
  tests/Other/CLinearBitmapStrokeTest.cpp
  tests/Other/CParamInterfaceRegistryTest.cpp
  tests/SDK/HostInterfacesTest.cpp
  tests/SDK/ParameterTest.cpp
  tests/fft/FftMiddleTest.cpp
  tests/fft/FftProductsTest.cpp
  tests/fft/FftRealTransformTest.cpp
  tests/fft/FftSetupTest.cpp
  tests/fft/FftTablesTest.cpp
)

# The fuzz targets (built with the asan preset) compile the sources they explore again,
# with coverage, beside the libraries' copies, and the linker takes a library object only
# for what a target lacks: a library batch would bring both copies of such a source. So
# the explored sources are compiled alone in their libraries (tests/fuzz/CMakeLists.txt adds them to
# the global property ZEK_UNITY_ALONE_FUZZ), and the fuzz targets compile file by file.
if(BREVANTIS_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${ZEK_UNITY_BATCH})
  # In a batch every source but the batch file itself counts as included, and g++ warns
  # about each test class derived from a fixture in an anonymous namespace as it would in
  # a header. Each source's own build (the default preset) keeps the warning.
  add_compile_options($<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endif()

# Marks the ZEK_UNITY_ALONE sources of every target under <dir>; the top-level
# CMakeLists.txt calls it once, after all targets exist.
function(zek_unity_mark_alone dir)
  if(NOT BREVANTIS_UNITY)
    return()
  endif()
  get_property(fuzz_alone GLOBAL PROPERTY ZEK_UNITY_ALONE_FUZZ)
  set(regexes)
  foreach(pattern IN LISTS ZEK_UNITY_ALONE fuzz_alone)
    string(REGEX REPLACE "([][.+?^$(){}|\\\\])" "\\\\\\1" regex "${pattern}")
    string(REPLACE "*" ".*" regex "${regex}")
    list(APPEND regexes "^${regex}$")
  endforeach()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(sources ${target} SOURCES)
    if(NOT sources)
      continue()
    endif()
    foreach(source IN LISTS sources)
      if(source MATCHES "^\\$<")
        continue()
      endif()
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${dir})
      file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${path})
      foreach(regex IN LISTS regexes)
        if(relative MATCHES "${regex}")
          set_property(SOURCE ${source} TARGET_DIRECTORY ${target} PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
          break()
        endif()
      endforeach()
    endforeach()
    get_target_property(by_folder ${target} ZEK_UNITY_BY_FOLDER)
    get_target_property(unity ${target} UNITY_BUILD)
    if(by_folder AND unity)
      zek_unity_group_by_folder(${target} ${dir})
    endif()
    if(unity)
      zek_unity_batch_definitions(${target} ${dir})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    zek_unity_mark_alone(${subdir})
  endforeach()
endfunction()

# zek_unity_batch_size(<target> <out>): the target's UNITY_BUILD_BATCH_SIZE, or
# ZEK_UNITY_BATCH where it sets none.
function(zek_unity_batch_size target out)
  get_target_property(size ${target} UNITY_BUILD_BATCH_SIZE)
  if(NOT size)
    set(size ${ZEK_UNITY_BATCH})
  endif()
  set(${out} ${size} PARENT_SCOPE)
endfunction()

# zek_unity_source_has_own(<target> <source> <out> <property>...): <out> is ON when the
# source sets one of the properties in the target's folder (it then cannot simply join a
# batch), empty otherwise.
function(zek_unity_source_has_own target source out)
  set(own)
  foreach(property IN LISTS ARGN)
    get_property(value SOURCE ${source} TARGET_DIRECTORY ${target} PROPERTY ${property})
    if(value)
      set(own ON)
    endif()
  endforeach()
  set(${out} ${own} PARENT_SCOPE)
endfunction()

# zek_unity_group_by_folder(<target> <dir>): the batches of a target whose
# ZEK_UNITY_BY_FOLDER property is set hold the files of one folder each, taken in
# alphabetical order, at most the target's batch size a batch and the folder's files
# spread evenly over its batches (UNITY_BUILD_MODE GROUP).
# A file added to a folder then meets only that folder's files, which share its
# subsystem's fixtures and are written by the same hands. Files that cannot join (own
# compile definitions or options, SKIP_UNITY_BUILD_INCLUSION) get no group and compile
# alone, as in CMake's batches.
function(zek_unity_group_by_folder target dir)
  zek_unity_batch_size(${target} size)
  get_target_property(sources ${target} SOURCES)
  set(folders)
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<" OR NOT source MATCHES "[.](cpp|cc|cxx)$")
      continue()
    endif()
    zek_unity_source_has_own(${target} ${source} own SKIP_UNITY_BUILD_INCLUSION COMPILE_DEFINITIONS
      COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES GENERATED)
    if(own)
      continue()
    endif()
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${dir})
    get_filename_component(folder ${path} DIRECTORY)
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${folder})
    string(MAKE_C_IDENTIFIER "${folder}" key)
    if(NOT DEFINED folder_${key})
      list(APPEND folders ${key})
    endif()
    list(APPEND folder_${key} ${source})
  endforeach()
  foreach(key IN LISTS folders)
    list(SORT folder_${key})
    list(LENGTH folder_${key} count)
    math(EXPR batches "(${count} + ${size} - 1) / ${size}")
    set(index 0)
    foreach(source IN LISTS folder_${key})
      math(EXPR batch "${index} * ${batches} / ${count}")
      set_property(SOURCE ${source} TARGET_DIRECTORY ${target} PROPERTY UNITY_GROUP "${key}_${batch}")
      math(EXPR index "${index} + 1")
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
endfunction()

# zek_unity_batch_definitions(<target> <dir>): sources whose only own property is a set of
# compile definitions (the tests' build paths, tests/CMakeLists.txt) cannot join CMake's
# batches, and each compiled alone parsed the framework's and GoogleTest's headers again
# (about five CPU seconds a file). They are compiled in batches of their own instead: a
# generated file per batch defines the batch's macros once, then includes its sources, in
# the target's order, at most the target's batch size a batch. A source goes into the first
# batch that has room and gives none of its macros another value (a header that reads a
# macro takes the value of the first source that includes it). Sources that include X11's
# headers stay alone: Xlib's macros (None, Status, Bool, ...) would reach the sources after
# them.
function(zek_unity_batch_definitions target dir)
  zek_unity_batch_size(${target} size)
  get_target_property(sources ${target} SOURCES)
  set(batches 0)
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<" OR NOT source MATCHES "[.](cpp|cc|cxx)$")
      continue()
    endif()
    get_property(definitions SOURCE ${source} TARGET_DIRECTORY ${target} PROPERTY COMPILE_DEFINITIONS)
    if(NOT definitions)
      continue()
    endif()
    zek_unity_source_has_own(${target} ${source} own SKIP_UNITY_BUILD_INCLUSION HEADER_FILE_ONLY
      COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES GENERATED)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${dir})
    file(STRINGS ${path} x11_includes REGEX "^[ \t]*#[ \t]*include[ \t]*<X11/")
    if(own OR x11_includes)
      continue()
    endif()
    # The first batch with room and no other value for one of the source's macros.
    set(chosen ${batches})
    if(batches GREATER 0)
      math(EXPR last "${batches} - 1")
      foreach(batch RANGE ${last})
        list(LENGTH batch_${batch}_sources count)
        if(count GREATER_EQUAL size)
          continue()
        endif()
        set(fits ON)
        foreach(definition IN LISTS definitions)
          string(REGEX REPLACE "=.*" "" name "${definition}")
          foreach(other IN LISTS batch_${batch}_definitions)
            string(REGEX REPLACE "=.*" "" other_name "${other}")
            if(name STREQUAL other_name AND NOT definition STREQUAL other)
              set(fits OFF)
            endif()
          endforeach()
        endforeach()
        if(fits)
          set(chosen ${batch})
          break()
        endif()
      endforeach()
    endif()
    if(chosen EQUAL batches)
      math(EXPR batches "${batches} + 1")
      set(batch_${chosen}_sources)
      set(batch_${chosen}_definitions)
    endif()
    list(APPEND batch_${chosen}_sources ${path})
    foreach(definition IN LISTS definitions)
      if(NOT definition IN_LIST batch_${chosen}_definitions)
        list(APPEND batch_${chosen}_definitions "${definition}")
      endif()
    endforeach()
    set_property(SOURCE ${source} TARGET_DIRECTORY ${target} PROPERTY HEADER_FILE_ONLY ON)
  endforeach()
  if(batches EQUAL 0)
    return()
  endif()
  get_target_property(binary_dir ${target} BINARY_DIR)
  math(EXPR last "${batches} - 1")
  foreach(batch RANGE ${last})
    set(content "// Sources of ${target} with definitions of their own, compiled as one unit (cmake/Unity.cmake).\n")
    foreach(definition IN LISTS batch_${batch}_definitions)
      if(definition MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=(.*)$")
        string(APPEND content "#define ${CMAKE_MATCH_1} ${CMAKE_MATCH_2}\n")
      else()
        string(APPEND content "#define ${definition}\n")
      endif()
    endforeach()
    foreach(path IN LISTS batch_${batch}_sources)
      string(APPEND content "#include \"${path}\"\n")
    endforeach()
    set(output ${binary_dir}/unity_definitions/${target}_${batch}.cxx)
    file(GENERATE OUTPUT ${output} CONTENT "${content}")
    target_sources(${target} PRIVATE ${output})
    set_property(SOURCE ${output} TARGET_DIRECTORY ${target} PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
    set_property(SOURCE ${output} TARGET_DIRECTORY ${target} PROPERTY GENERATED ON)
  endforeach()
endfunction()
