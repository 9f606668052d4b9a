# What makes the tree build fast, applied once to every target at the top
# folder's end, so no folder's CMakeLists.txt needs an edit.
#
# trek_speed_up_build()
#   Precompiled headers (TREK_PCH): the C++ library headers most sources
#   include, and GoogleTest for the programs trek_test() makes. A header is
#   precompiled once per kind of code, since g++ refuses a header built with
#   -fPIC in an -fPIE compile: libraries, programs and test programs each
#   reuse one. A target with the property TREK_NO_PCH set, or linking a
#   library that adds a -D of its own, keeps its own includes.
#   The test programs' own sources compile at TREK_TEST_OPTIMIZE (below).

option(TREK_PCH "Precompile the C++ library's headers and GoogleTest's" ON)
# A header g++ cannot use is read as text instead: slower, never wrong.
# (Included before the folders are added, so that every folder gets it.)
if(TREK_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-error=invalid-pch)
endif()

set(_trek_pch_std <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdio>
    <cstdlib> <cstring> <filesystem> <fstream> <functional> <map> <memory> <mutex> <new>
    <set> <sstream> <string> <string_view> <thread> <unordered_map> <utility> <vector>)

# In the sanitizer build a test program's own sources compile without
# optimisation: most of their code is GoogleTest's expanded cases, which
# cost the optimiser far more than they run. The libraries under test keep
# -O1 and every sanitizer stays on.
set(TREK_TEST_OPTIMIZE "0" CACHE STRING
    "Optimisation level (-ON) of the test programs' own sources in the sanitizer build")

function(_trek_all_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _trek_all_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} "${targets}" PARENT_SCOPE)
endfunction()

function(_trek_has_cxx_sources target out)
  get_target_property(sources ${target} SOURCES)
  set(${out} FALSE PARENT_SCOPE)
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.(cpp|cc|cxx)$")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# Whether a library the target links (or one those link) adds a -D of its
# own, as pkg-config's SDL2 adds -D_REENTRANT: g++ then refuses the header.
function(_trek_defines_of_links target out)
  set(${out} FALSE PARENT_SCOPE)
  set(todo ${target})
  set(seen "")
  while(todo)
    list(POP_FRONT todo item)
    # GoogleTest's own -D is the tests' header's too.
    if(item MATCHES "^GTest::")
      continue()
    endif()
    # pkg-config's targets are seen only in the folder that found them.
    if(item MATCHES "^PkgConfig::" AND NOT TARGET ${item})
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    if(NOT TARGET ${item} OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(imported ${item} IMPORTED)
    if(imported)
      get_target_property(options ${item} INTERFACE_COMPILE_OPTIONS)
      if(options MATCHES "(^|;)-D")
        set(${out} TRUE PARENT_SCOPE)
        return()
      endif()
      get_target_property(links ${item} INTERFACE_LINK_LIBRARIES)
      if(links)
        list(APPEND todo ${links})
      endif()
    else()
      _trek_link_items(${item} links)
      list(APPEND todo ${links})
    endif()
  endwhile()
endfunction()

function(trek_speed_up_build)
  _trek_all_targets(${PROJECT_SOURCE_DIR} targets)
  if(TREK_SANITIZE)
    foreach(target IN LISTS targets)
      get_target_property(is_test ${target} TREK_TEST)
      if(is_test)
        target_compile_options(${target} PRIVATE -O${TREK_TEST_OPTIMIZE})
      endif()
    endforeach()
  endif()
  if(NOT TREK_PCH)
    return()
  endif()
  set(dir ${CMAKE_BINARY_DIR}/trek_pch)
  # Written only when they differ, so a new configure rebuilds nothing.
  file(CONFIGURE OUTPUT ${dir}/pch.cpp CONTENT "// The precompiled headers' own compile.\n")
  file(CONFIGURE OUTPUT ${dir}/pch_main.cpp CONTENT "int main() { return 0; }\n")
  add_library(trek_pch_library OBJECT ${dir}/pch.cpp)
  target_precompile_headers(trek_pch_library PRIVATE ${_trek_pch_std})
  add_executable(trek_pch_program ${dir}/pch_main.cpp)
  target_precompile_headers(trek_pch_program PRIVATE ${_trek_pch_std})
  add_executable(trek_pch_test ${dir}/pch_main.cpp)
  target_link_libraries(trek_pch_test PRIVATE GTest::gtest)
  target_precompile_headers(trek_pch_test PRIVATE ${_trek_pch_std} <gtest/gtest.h>)
  if(TREK_SANITIZE)
    target_compile_options(trek_pch_test PRIVATE -O${TREK_TEST_OPTIMIZE})
  endif()
  set_target_properties(trek_pch_program trek_pch_test PROPERTIES
                        RUNTIME_OUTPUT_DIRECTORY ${dir})

  foreach(target IN LISTS targets)
    if(target MATCHES "^trek_pch_")
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|STATIC_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(no_pch ${target} TREK_NO_PCH)
    if(no_pch)
      continue()
    endif()
    _trek_has_cxx_sources(${target} has)
    _trek_defines_of_links(${target} defines)
    if(NOT has OR defines)
      continue()
    endif()
    get_target_property(is_test ${target} TREK_TEST)
    if(is_test)
      target_precompile_headers(${target} REUSE_FROM trek_pch_test)
    elseif(type STREQUAL "EXECUTABLE")
      target_precompile_headers(${target} REUSE_FROM trek_pch_program)
    else()
      target_precompile_headers(${target} REUSE_FROM trek_pch_library)
    endif()
  endforeach()
endfunction()
