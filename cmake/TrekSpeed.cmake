# What makes the tree build fast, applied once to every target at the top
# folder's end, so no folder's CMakeLists.txt needs an edit.
#
# trek_speed_up_build()
#   Precompiled headers (TREK_PCH): the C++ library headers most sources
#   include, and GoogleTest for the programs trek_test() makes. A header is
#   precompiled once per kind of code, since g++ refuses a header built with
#   -fPIC in an -fPIE compile: libraries, programs and test programs each
#   reuse one. A target with the property TREK_NO_PCH set, built with a
#   visibility preset, or linking a library that adds a -D of its own,
#   keeps its own includes.
#   The test programs' own sources compile at TREK_TEST_OPTIMIZE (below).
#   Unity builds of the test programs (TREK_UNITY_TESTS): below.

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
# cost the optimiser far more than they run (-Og compiles them slower than
# -O0). The libraries under test keep TREK_SANITIZE_OPT and every
# sanitizer stays on.
set(TREK_TEST_OPTIMIZE "0" CACHE STRING
    "Optimisation level (-ON) of the test programs' own sources in the sanitizer build")

# UndefinedBehaviorSanitizer checks the product's code: every library and
# program, and the product sources a test program compiles itself. The
# test programs' own sources (GoogleTest's expanded cases) compile without
# it, which takes two fifths off their compile; AddressSanitizer stays on
# them, so a test reading past a buffer the product hands it is caught.
option(TREK_TEST_SOURCES_UBSAN
       "UndefinedBehaviorSanitizer on the test programs' own sources too" OFF)

# Unity builds of the test programs: their sources under tests/ compile
# TREK_UNITY_BATCH to a translation unit, so GoogleTest's and the library's
# templates are instantiated and compiled once a batch instead of once a
# file (a third less processor time for a test program's sources).
# Product sources a test program compiles itself stay on their own, and so
# do the test sources of _trek_unity_alone: they do not compile beside
# the others (same-named helpers in anonymous namespaces), or have a
# helper named as another file's with other parameters, where a call could
# pick the other file's. A new clash fails the build loudly; a new
# same-named helper with other parameters shows in `nm -C` of the batch.
# A whole program keeps its files apart with the target property
# TREK_NO_UNITY (or in _trek_unity_apart).
option(TREK_UNITY_TESTS "Compile the test programs' sources in batches (unity build)" ON)
set(TREK_UNITY_BATCH "8" CACHE STRING "Test sources a unity translation unit holds")
set(_trek_unity_alone
    Obra/UnitApps/Brenlo/AppControls/mapscreens/tests/itemoverlays_test.cpp
    Obra/UnitApps/Brenlo/AppControls/mapscreens/tests/mapmenu_test.cpp
    Obra/UnitApps/Brenlo/AppControls/media/tests/mediascreens_test.cpp
    Obra/UnitApps/Brenlo/AppControls/placesearch/tests/placeoptions_test.cpp
    Obra/UnitApps/Brenlo/Settings/tests/placesshown_test.cpp
    Obra/UnitApps/Brenlo/UserData/tests/udsmedia_test.cpp
    Obra/UnitApps/Brenlo/UserData/tests/udsrecord_test.cpp
    Obra/UnitApps/Brenlo/UserData/tests/udsroute_test.cpp
    Obra/UnitApps/Brenlo/UserData/tests/udswaypoint_test.cpp
    Obra/UnitApps/Brenlo/sensors/numerics/tests/solvers_test.cpp
    Obra/UnitApps/Brenlo/sensors/screens/tests/calibrationscreens_test.cpp
    Obra/UnitApps/Brenlo/tides/engine/tests/requests_test.cpp
    Obra/UnitApps/Brenlo/tides/engine/tests/seasonalevents_test.cpp
    Obra/UnitApps/Brenlo/tides/engine/tests/stream_test.cpp
    Obra/UnitApps/Brenlo/tides/engine/tests/twoaxis_test.cpp
    Obra/UnitApps/Brenlo/tides/fixedpoint/tests/fxpredict_test.cpp
    coordinates/tests/format_test.cpp
    coordinates/tests/grid_test.cpp
    coordinates/tests/sunmoon_test.cpp
    holdanesrc/components/ldp/kxbcldp/tests/ovnmmnavinfo_test.cpp
    holdanesrc/components/ldp/kxcldp_com/tests/receiver_cycles_test.cpp
    holdanesrc/components/ldp/kxcldp_com/tests/sirf_frames_test.cpp
    holdanesrc/components/navinfo/tests/ovncurrenttrip_bounds_test.cpp
    holdanesrc/velta/utilities/ovnholdanecommon/projects/ovnmapdb/tests/engineaddress_test.cpp
    holdanesrc/velta/utilities/ovnholdanecommon/projects/ovnmapdb/tests/enginepois_test.cpp
    holdanesrc/velta/utilities/ovnholdanecommon/projects/ovnmapdb/tests/levellinks_test.cpp
    holdanesrc/velta/utilities/ovnholdanecommon/projects/ovnveltasarvikinterface/tests/routable_test.cpp
    holdanesrc/velta/utilities/ovnnavalgorithmutils/ovntrackmanager/tests/ovnactivetrack_crash_test.cpp
    holdanesrc/velta/utilities/ovnnavalgorithmutils/ovntrackmanager/tests/ovntrackline_test.cpp
    holdanesrc/velta/utilities/ovnnavigationutils/projects/ovndestinationgeocoding/tests/placedbfetcher_test.cpp
    holdanesrc/velta/utilities/ovnsavedsettings/tests/ovnsavedsettings_crash_test.cpp
    link/tests/protocol_test.cpp
    link/tests/usbque_test.cpp
    mapengine/core/tests/poilayer_test.cpp
    mapengine/decoders/tests/pointdecoders_test.cpp
    mapengine/draw/tests/registrydraw_test.cpp
    mapengine/mapview/tests/holder_attributes_test.cpp
    mapengine/mapview/tests/renderer_test.cpp
    mapengine/mapview/tests/view_context_test.cpp
    mapengine/places/tests/affixsearch_test.cpp
    mapengine/places/tests/externaldb_test.cpp
    mapengine/places/tests/fastcache_test.cpp
    mapengine/places/tests/namerange_test.cpp
    mapengine/places/tests/objectnames_test.cpp
    mapengine/places/tests/phoneme_test.cpp
    mapengine/places/tests/placeindex_test.cpp
    mapengine/places/tests/recordset_test.cpp
    mapengine/raster/tests/lines_test.cpp
    mapengine/raster/tests/raster_seam_test.cpp
    mapengine/search/tests/groupsearch_test.cpp
    mapengine/search/tests/mapsetsource_test.cpp
    mapengine/search/tests/placesource_test.cpp
    mapengine/search/tests/quicksearch_test.cpp
    mapengine/search/tests/search_test.cpp
    mapengine/storage/tests/mapdesc_test.cpp
    mapengine/view/tests/view_setup_test.cpp
    mapengine/view/tests/view_transform_test.cpp
    media/camera/app/tests/recording_window_test.cpp
    media/camera/mp4/tests/boxes_test.cpp
    media/camera/mp4/tests/tables_test.cpp
    media/camera/mp4/tests/text_test.cpp
    media/camera/mp4/tests/tools_test.cpp
    media/camera/recorder/tests/recording_test.cpp
    media/imageengine/tests/imgscalerect_test.cpp
    media/imageengine/tests/imgsession_planar_test.cpp
    media/imageengine/tests/thumbfiles_test.cpp
    media/imageengine/tests/thumbgen_test.cpp
    media/photoview/tests/panel_test.cpp
    media/photoview/tests/photocalendar_test.cpp
    media/photoview/tests/texts_test.cpp
    media/pixel/tests/blitscaled_positions_test.cpp
    media/pixel/tests/blitter_test.cpp
    media/slideshow/transitions/tests/sequences_test.cpp
    media/voxcap/aac/tests/aac_targets_test.cpp
    objectstore/tests/collections_test.cpp
    objectstore/tests/context_members_test.cpp
    objectstore/tests/convert_test.cpp
    objectstore/tests/edb_provider_test.cpp
    objectstore/tests/object_test.cpp
    objectstore/tests/oom_test.cpp
    objectstore/tests/records_test.cpp
    objectstore/tests/root_row_test.cpp
    objectstore/tests/setquery_test.cpp
    objectstore/tests/store_members_test.cpp
    objectstore/tests/store_query_test.cpp
    objectstore/tests/store_sync_suppress_test.cpp
    objectstore/tests/tree_write_abort_test.cpp
    objectstore/tests/treenode_init_test.cpp
    objectstore/tests/uds_crash_test.cpp
    objectstore/tests/uds_open_test.cpp
    objectstore/tests/variant_arith_test.cpp
    objectstore/tests/variant_compare_test.cpp
    objectstore/tests/variant_convert_test.cpp
    objectstore/tests/variant_serial_test.cpp
    objectstore/tests/variant_test.cpp
    pctools/udsmodel/tests/sync_resume_test.cpp
    pctools/udsmodel/tests/sync_test.cpp
    pctools/uplift/tests/updaterun_test.cpp
    platform/devices/audio/tests/wavein_test.cpp
    platform/user/tests/windows_test.cpp
    shell/core/tests/settings_test.cpp
    shell/core/tests/timezones_test.cpp
    shell/screens/tests/connectionscreen_test.cpp
    shell/screens/tests/pcconnectscreen_test.cpp
    shell/screens/tests/shutdownscreen_test.cpp
    shell/screens/tests/systemscreens_test.cpp
    shell/screens/tests/usbmodescreen_test.cpp
    shell/screens/tests/volumescreen_test.cpp
    shell/toolbar/tests/link_test.cpp
    storage/lodeaccess/tests/kill_anywhere_test.cpp
    storage/stowvol/tests/kill_anywhere_test.cpp
)
# Test programs whose sources mix the device's and the host's socket or
# stream headers, or share helper headers without guards: file by file.
set(_trek_unity_apart link_tests mapengine_mapview_tests remote_link_tests remote_store_tests
    remote_tests remote_volume_tests udsmodel_device_tests uplift_device_tests)

# Whether `source` of `target` is one of the test program's own sources
# (under a tests/ folder of the tree, not generated into the build).
function(_trek_own_test_source target source out)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${path})
  string(FIND "${path}" "${CMAKE_BINARY_DIR}/" in_build)
  set(own FALSE)
  if(rel MATCHES "^(.+/)?tests/" AND NOT rel MATCHES "^\\.\\./" AND NOT in_build EQUAL 0)
    set(own TRUE)
  endif()
  set(${out} ${own} PARENT_SCOPE)
  set(${out}_path ${path} PARENT_SCOPE)
  set(${out}_rel ${rel} PARENT_SCOPE)
endfunction()

# The product sources a test program compiles itself keep every sanitizer
# (their test-only flags are the target's; source options keep them apart
# from the unity batches, which they are not part of anyway).
function(_trek_test_product_sanitizers target)
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    _trek_own_test_source(${target} ${source} own)
    set(path ${own_path})
    if(NOT own)
      get_property(options SOURCE ${path} TARGET_DIRECTORY ${target} PROPERTY COMPILE_OPTIONS)
      if(NOT "-fsanitize=undefined" IN_LIST options)
        set_property(SOURCE ${path} TARGET_DIRECTORY ${target} APPEND
                     PROPERTY COMPILE_OPTIONS -fsanitize=undefined)
      endif()
    endif()
  endforeach()
endfunction()

function(_trek_unity_test target)
  get_target_property(no_unity ${target} TREK_NO_UNITY)
  if(no_unity OR target IN_LIST _trek_unity_apart)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  set(own "")
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    _trek_own_test_source(${target} ${source} is_own)
    set(path ${is_own_path})
    if(is_own AND NOT is_own_rel IN_LIST _trek_unity_alone)
      list(APPEND own ${path})
    else()
      set_source_files_properties(${path} TARGET_DIRECTORY ${target}
                                  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
  list(LENGTH own count)
  if(count GREATER 1)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON
                          UNITY_BUILD_BATCH_SIZE ${TREK_UNITY_BATCH})
    # Fixtures in anonymous namespaces are right in a .cpp; g++ warns of
    # them as if the included .cpp were a header.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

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
  if(TREK_SANITIZE OR TREK_TSAN)
    foreach(target IN LISTS targets)
      get_target_property(is_test ${target} TREK_TEST)
      if(is_test)
        target_compile_options(${target} PRIVATE -O${TREK_TEST_OPTIMIZE})
        if(TREK_SANITIZE AND NOT TREK_TEST_SOURCES_UBSAN)
          target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
          _trek_test_product_sanitizers(${target})
        endif()
      endif()
    endforeach()
  endif()
  if(TREK_UNITY_TESTS)
    foreach(target IN LISTS targets)
      get_target_property(is_test ${target} TREK_TEST)
      if(is_test)
        _trek_unity_test(${target})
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
  if(TREK_SANITIZE OR TREK_TSAN)
    target_compile_options(trek_pch_test PRIVATE -O${TREK_TEST_OPTIMIZE})
    if(TREK_SANITIZE AND NOT TREK_TEST_SOURCES_UBSAN)
      target_compile_options(trek_pch_test PRIVATE -fno-sanitize=undefined)
    endif()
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
    # A header precompiled at default visibility does not serve a target
    # built hidden (clang refuses it outright).
    get_target_property(visibility ${target} CXX_VISIBILITY_PRESET)
    if(no_pch OR visibility)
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
