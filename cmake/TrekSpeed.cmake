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
#   Unity builds of the test programs (TREK_UNITY_TESTS) and of the
#   product's libraries and programs (TREK_UNITY_LIBS): below.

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
# With TREK_TEST_CLANG the test programs' own sources compile with clang++
# in the sanitizer build (cmake/trek-test-cxx), in about three fifths of
# g++'s time; the product, and the product sources a test program compiles
# itself, stay with g++, and the programs link with g++. Without clang++
# the option does nothing.
option(TREK_TEST_CLANG "Compile the test programs' own sources with clang++ in the sanitizer build" ON)
find_program(TREK_CLANGXX_PROGRAM clang++)

# In a build without the sanitizers a test program's own sources may
# compile at another level (TREK_RELEASE_TEST_OPTIMIZE, empty: the build
# type's): the release pass of the test command builds the product at -O2,
# where GoogleTest's expanded cases cost the optimiser most of that pass
# and run no faster for it. The product's libraries and programs, and the
# product sources a test program compiles itself, keep the build type's
# level.
set(TREK_RELEASE_TEST_OPTIMIZE "" CACHE STRING
    "Optimisation level (-ON) of the test programs' own sources in a build without sanitizers")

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
    Obra/UnitApps/Brenlo/Application/tests/x11_windows.cpp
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

# Unity builds of the product's libraries and programs (TREK_UNITY_LIBS):
# every target that is not a test program compiles TREK_UNITY_LIBS_BATCH of
# its sources to a translation unit, so the headers and templates they share
# are read and compiled once a batch. A file of _trek_unity_libs_alone
# compiles on its own, and so does a source generated into the build or
# one with compile options of its own. Nothing a batch could silently change
# may join one: the files listed below by reason were found by scanning the
# sources for macros, using-directives, start-up work and file-local names.
# A new clash fails the build loudly (`ninja -k 0` shows them all), and
# scripts/check-unity.pl names a batched file of the silent kinds. A whole
# target keeps its files apart with the property TREK_NO_UNITY or in
# _trek_unity_libs_apart. CMake links a target's batches, last first, before
# its lone files, so static objects of different files are built in another
# order than their sources': the scan found none whose construction reads
# another file's (those that call out at start-up are alone below); a library
# where that order matters belongs in _trek_unity_libs_apart.
option(TREK_UNITY_LIBS "Compile the product's libraries and programs in batches (unity build)"
       ON)
# 8 as for the tests: batches of 16 took no less on the largest libraries,
# and leave the cores fewer jobs to share.
set(TREK_UNITY_LIBS_BATCH "8" CACHE STRING "Product sources a unity translation unit holds")
set(_trek_unity_libs_alone
    # Leave a macro defined past their end, or hold one over an include
    # (a guarded header another file of the batch read first would not see it).
    Obra/UnitApps/Brenlo/AppControls/alarmglue/src/brenloalarms.cpp
    Obra/UnitApps/Brenlo/Application/src/alarmnotice.cpp
    Obra/UnitApps/Brenlo/Application/src/brenlomanager.cpp
    Obra/UnitApps/Brenlo/Application/src/screencontroller.cpp
    Obra/UnitApps/Brenlo/UserData/src/udslist.cpp
    devicelibs/mempool/src/privateheap.cpp
    holdanesrc/components/componentcommontypes/src/ovndataqueue.cpp
    holdanesrc/components/ovncomponent/src/ovnbcthread.cpp
    holdanesrc/components/ovncomponent/src/ovnconsumer.cpp
    holdanesrc/components/ovncomponent/src/ovneventgroup.cpp
    holdanesrc/components/ovncomponent/src/ovnpublisher.cpp
    holdanesrc/components/ovnmanager/src/ovnholdanemanager.cpp
    holdanesrc/components/ovnmanager/src/ovnmanager.cpp
    holdanesrc/components/savedsettings/src/ovnsavedsettings.cpp
    holdanesrc/components/savedsettings/src/ovnsavedsettingsthread.cpp
    holdanesrc/velta/utilities/ovnactivetrip/src/ovnroadhighlight.cpp
    holdanesrc/velta/utilities/ovnholdanecommon/projects/ovndefaultsettingsmanager/src/ovndefaultsettingsmgr.cpp
    holdanesrc/velta/utilities/ovnholdanecommon/projects/ovnlineutil/src/ovncline.cpp
    holdanesrc/velta/utilities/ovnholdanecommon/projects/ovnveltasarvikinterface/src/ovncsegmentresolver.cpp
    holdanesrc/velta/utilities/ovnmanagerdependencies/src/ovndbmanager.cpp
    holdanesrc/velta/utilities/ovnnavigationutils/projects/ovnactiveroutetraffic/src/ovnactiveroutetraffic.cpp
    holdanesrc/velta/utilities/ovnnavigationutils/projects/ovnexplication/src/ovnmaneuverlist.cpp
    holdanesrc/velta/utilities/ovnnavigationutils/projects/ovnguidancemanager/src/ovnguidancemanagerimpl.cpp
    holdanesrc/velta/utilities/ovnnavigationutils/projects/ovnonroadguidance/src/ovnoffroutedetect.cpp
    holdanesrc/velta/utilities/ovnnavigationutils/projects/ovnonroadguidance/src/ovnonroadguidance.cpp
    holdanesrc/velta/utilities/ovnnavigationutils/projects/ovnonroadguidance/src/ovnonroadprompts.cpp
    holdanesrc/velta/utilities/ovnsavedsettings/src/ovnsavedsettingsutility.cpp
    mapengine/dbengine/src/db_records.cpp
    mapengine/raster/src/canvas.cpp
    media/addmedia/importly/importly.cpp
    media/addmedia/tests/libs/importlyres.cpp
    media/addmedia/tests/libs/snapcorestub.cpp
    media/addmedia/tests/libs/voxcapdouble.cpp
    media/audiobookplayer/src/taleplayer.cpp
    media/audiobooks/talebook/talebook.cpp
    media/audiobooks/tests/reskit/texts.cpp
    media/camera/app/src/settings.cpp
    media/camera/image/src/native.cpp
    media/host/app/tests/stubs/viewstub.cpp
    media/imageproc/src/rgbrotate.cpp
    media/jpeg/src/jpegtables.cpp
    media/library/src/mlmedia.cpp
    media/library/src/mlscan.cpp
    media/musicview/tests/reskit/reskit.cpp
    media/musicview/tuneshelf/tuneshelf.cpp
    media/photoview/picshow/picshow.cpp
    media/photoview/src/pvdate.cpp
    media/pixel/native/src/blitnative.cpp
    media/playerctl/src/tunedrive.cpp
    media/recorder/tests/libs/tuneshelfstub.cpp
    media/recorder/voxdeck/voxdeck.cpp
    media/slideshow/transitions/src/crossfade.cpp
    media/uikit/tests/reskit/tunedrive.cpp
    media/voxcap/api/src/voxcap.cpp
    pctools/udsmodel/src/udslistcursor.cpp
    pctools/udsmodel/src/udsobject.cpp
    pctools/uplift/tests/fwhandler_double.cpp
    platform/core/src/kernel.cpp
    platform/core/src/locale.cpp
    platform/core/src/version.cpp
    platform/extlibs/areadylb/src/areadylb.cpp
    platform/extlibs/gpsfw/src/gps.cpp
    platform/extlibs/gpsfw/src/satmgr.cpp
    platform/extlibs/playcore/src/double.cpp
    platform/extlibs/playcore/src/ffcore.cpp
    platform/extlibs/plughost/src/plughost.cpp
    remote/src/storagecalls.cpp
    shell/core/src/appprocess.cpp
    shell/core/src/systemsettings.cpp
    storage/lodeaccess/src/extractor.cpp
    storage/lodeaccess/src/frame.cpp
    # A using-directive or using-declaration at namespace scope: it would
    # change name lookup in the files after them.
    Obra/UnitApps/Brenlo/AppControls/items/src/toolbarclient.cpp
    Obra/UnitApps/Brenlo/AppControls/navscreens/src/activityprofile.cpp
    Obra/UnitApps/Brenlo/AppControls/routes/src/routeeditor.cpp
    Obra/UnitApps/Brenlo/AppControls/routes/src/routepages.cpp
    Obra/UnitApps/Brenlo/AppControls/trails/src/trailmenus.cpp
    Obra/UnitApps/Brenlo/AppControls/trails/src/trailpages.cpp
    Obra/UnitApps/Brenlo/Settings/src/alarmpages.cpp
    Obra/UnitApps/Brenlo/Settings/src/navoptions.cpp
    Obra/UnitApps/Brenlo/UserData/src/udsfunctions.cpp
    Obra/UnitApps/Brenlo/UserData/src/udsgeocache.cpp
    Obra/UnitApps/Brenlo/UserData/src/udsmedia.cpp
    Obra/UnitApps/Brenlo/UserData/src/udsroute.cpp
    Obra/UnitApps/Brenlo/UserData/src/udstrail.cpp
    bench/camera_record.cpp
    bench/camera_ui.cpp
    bench/device_boot.cpp
    bench/mapengine_search.cpp
    bench/medialib_scan.cpp
    bench/trekmoor_start.cpp
    holdanesrc/velta/utilities/ovnholdanecommon/projects/ovnmapdb/testsupport/src/placemap.cpp
    holdanesrc/velta/utilities/ovnnavigationutils/projects/ovndestinationgeocoding/src/citysearch.cpp
    holdanesrc/velta/utilities/ovnnavigationutils/projects/ovndestinationgeocoding/src/placedbfetcher.cpp
    holdanesrc/velta/utilities/ovnnavigationutils/projects/ovndestinationgeocoding/src/poifetcher.cpp
    holdanesrc/velta/utilities/ovnnavigationutils/projects/ovnexplication/src/ovnmaneuver.cpp
    holdanesrc/velta/utilities/ovnnavigationutils/projects/ovnexplication/src/ovnroutelist.cpp
    holdanesrc/velta/utilities/ovnnavigationutils/projects/ovnrouteplanner/src/ovnpathlist.cpp
    link/src/address.cpp
    link/src/commapi.cpp
    link/src/protocol.cpp
    link/src/sbin.cpp
    link/src/udaargs.cpp
    link/src/uppqueue.cpp
    mapengine/decoders/src/linedecoders.cpp
    mapengine/decoders/src/segmentdecoders.cpp
    mapengine/terrain/src/contour.cpp
    media/camera/app/src/views.cpp
    media/camera/app/src/window.cpp
    media/camera/mp4/src/mp4mux.cpp
    media/camera/mp4/src/texttrack.cpp
    media/camera/ui/ge/src/graphicsengine.cpp
    media/exif/src/exifgps.cpp
    media/imageengine/src/bmpdecoder.cpp
    media/imageengine/src/exifmeta.cpp
    media/imageengine/src/gifdecoder.cpp
    media/imageengine/src/jpegdecoder.cpp
    media/imageengine/src/jpegencoder.cpp
    media/imageengine/src/pngdecoder.cpp
    media/library/tags/src/apewav.cpp
    media/library/tags/src/asf.cpp
    media/library/tags/src/id3.cpp
    media/library/tags/src/mp4.cpp
    media/library/tags/src/mpeg.cpp
    media/library/tags/src/oggmidi.cpp
    media/library/tags/src/tagcomponent.cpp
    media/slideshow/transitions/src/maskwipe.cpp
    media/slideshow/transitions/src/panzoom.cpp
    media/slideshow/transitions/src/panzoomdraw.cpp
    media/slideshow/transitions/src/transition.cpp
    media/voxcap/aac/src/aacenc.cpp
    objectstore/src/layout_file.cpp
    pctools/uplift/src/dib.cpp
    platform/core/src/devicehost_client.cpp
    platform/core/src/devicewide.cpp
    platform/core/src/files.cpp
    platform/core/src/heap.cpp
    platform/core/src/msgqueue.cpp
    platform/core/src/process.cpp
    platform/core/src/storemgr.cpp
    platform/devices/devicehost/src/devicehost.cpp
    platform/devices/power/src/powerdriver.cpp
    platform/devices/power/src/updatedriver.cpp
    platform/devices/sensors/src/sensordevices.cpp
    platform/devices/serial/src/serial.cpp
    platform/pc/src/pnp.cpp
    platform/pc/src/setupapi.cpp
    platform/registry/src/registry.cpp
    platform/user/src/gdi.cpp
    platform/user/src/text.cpp
    platform/user/src/window.cpp
    remote/src/devicecalls.cpp
    remote/src/remoteapi.cpp
    shell/screens/src/connectionscreen.cpp
    shell/screens/src/pcconnectscreen.cpp
    shell/screens/src/shutdownscreen.cpp
    shell/screens/src/systemscreens.cpp
    shell/screens/src/usbmodescreen.cpp
    shell/screens/src/volumescreen.cpp
    shell/toolbar/src/driver.cpp
    storage/lodeaccess/src/emu_filter.cpp
    storage/lodeaccess/src/emu_records.cpp
    storage/lodeaccess/src/emu_seek.cpp
    storage/lodeaccess/src/emulation.cpp
    storage/lodeaccess/src/remote.cpp
    storage/stowvol/src/stow_entry.cpp
    tools/trekdemo/src/devicedata.cpp
    tools/trekdemo/src/marine.cpp
    tools/trekdemo/src/townsearch.cpp
    uilayer/valuewidgets/src/skinbars.cpp
    uilayer/valuewidgets/src/skinbuttons.cpp
    uilayer/valuewidgets/src/skinscroll.cpp
    uilayer/valuewidgets/src/textboxes.cpp
    # Install hooks, drivers, exports or the component table at start-up: in
    # one object with other files they would come into every program that
    # takes one of those files from the library.
    Obra/UnitApps/Brenlo/Application/src/mainwindow.cpp
    Obra/UnitApps/Brenlo/Application/src/programentry.cpp
    devicelibs/mempool/src/exports.cpp
    devicelibs/profiler/src/executionspan.cpp
    platform/devices/backlight/src/backlight.cpp
    platform/devices/toolbar/src/toolbar.cpp
    platform/devices/usbfn/src/usbfn.cpp
    platform/hostlink/src/client.cpp
    platform/pc/src/pcsystem.cpp
    # File-local names (helpers, constants, types) that another file of the
    # library also has or calls: same-named ones clash, and a helper with other
    # parameters could be picked by the other file's call.
    Obra/UnitApps/Brenlo/AppControls/editors/src/geocacheeditor.cpp
    Obra/UnitApps/Brenlo/AppControls/editors/src/iteminfopage.cpp
    Obra/UnitApps/Brenlo/AppControls/editors/src/itemoptions.cpp
    Obra/UnitApps/Brenlo/AppControls/editors/src/waypointeditor.cpp
    Obra/UnitApps/Brenlo/AppControls/mapscreens/src/mapcontrolkeys.cpp
    Obra/UnitApps/Brenlo/AppControls/mapscreens/src/mapdetailsscreen.cpp
    Obra/UnitApps/Brenlo/AppControls/mapscreens/src/mapimagemanager.cpp
    Obra/UnitApps/Brenlo/AppControls/mapscreens/src/mapinireader.cpp
    Obra/UnitApps/Brenlo/AppControls/mapscreens/src/mapsscreen.cpp
    Obra/UnitApps/Brenlo/AppControls/media/src/mediascreens.cpp
    Obra/UnitApps/Brenlo/AppControls/navscreens/src/keyhold.cpp
    Obra/UnitApps/Brenlo/AppControls/navscreens/src/satelliterecords.cpp
    Obra/UnitApps/Brenlo/AppControls/navscreens/src/servicemenus.cpp
    Obra/UnitApps/Brenlo/AppControls/navscreens/src/tripscreens.cpp
    Obra/UnitApps/Brenlo/AppControls/placesearch/src/placeoptions.cpp
    Obra/UnitApps/Brenlo/AppControls/placesearch/src/placeresultlist.cpp
    Obra/UnitApps/Brenlo/AppControls/placesearch/src/placespell.cpp
    Obra/UnitApps/Brenlo/AppControls/routes/src/routestore.cpp
    Obra/UnitApps/Brenlo/Keyboard/src/coordkeyboard.cpp
    Obra/UnitApps/Brenlo/Keyboard/src/keyboardbase.cpp
    Obra/UnitApps/Brenlo/Keyboard/src/shellpages.cpp
    Obra/UnitApps/Brenlo/UserData/src/udsrecordset.cpp
    Obra/UnitApps/Brenlo/sensors/screens/src/calibrationrun.cpp
    Obra/UnitApps/Brenlo/sensors/screens/src/calibrationscreens.cpp
    Obra/UnitApps/Brenlo/sensors/screens/src/factorycalibration.cpp
    Obra/UnitApps/Brenlo/sensors/screens/src/statisticsscreen.cpp
    Obra/UnitApps/Brenlo/tides/engine/src/dayrecords.cpp
    Obra/UnitApps/Brenlo/tides/engine/src/harmonic.cpp
    Obra/UnitApps/Brenlo/tides/engine/src/seasonal.cpp
    Obra/UnitApps/Brenlo/tides/engine/src/seasonalevents.cpp
    Obra/UnitApps/Brenlo/tides/engine/src/stream.cpp
    Obra/UnitApps/Brenlo/tides/engine/src/twoaxis.cpp
    Obra/UnitApps/Brenlo/tides/fixedpoint/src/fxsubordinate.cpp
    Obra/UnitApps/Brenlo/tides/screens/src/currenttablescreen.cpp
    Obra/UnitApps/Brenlo/tides/screens/src/tidesunmoonscreen.cpp
    coordinates/src/grid.cpp
    holdanesrc/components/activetrip/src/ovnactivetripcomponenthelper.cpp
    holdanesrc/components/ldp/kxbcldp/src/ovnldpthread.cpp
    holdanesrc/components/ldp/kxbcldp/src/ovnmmsimulator.cpp
    holdanesrc/velta/utilities/ovnholdanecommon/projects/ovnmapdb/src/engineroads.cpp
    holdanesrc/velta/utilities/ovnholdanecommon/projects/ovnveltasarvikinterface/src/routable.cpp
    holdanesrc/velta/utilities/ovnholdanecommon/projects/ovnveltasarvikinterface/src/segments.cpp
    holdanesrc/velta/utilities/ovnmapmatching/src/ovnmm_positions.cpp
    holdanesrc/velta/utilities/ovnmapmatching/src/ovnmm_segtree.cpp
    holdanesrc/velta/utilities/ovnnavalgorithmutils/ovntrackmanager/src/ovntrackline.cpp
    holdanesrc/velta/utilities/ovnnavalgorithmutils/ovnvehiclelocate/src/ovnvl_crossstreets.cpp
    holdanesrc/velta/utilities/ovnnavalgorithmutils/ovnvehiclelocate/src/ovnvl_dbaccess.cpp
    holdanesrc/velta/utilities/ovnnavigationutils/projects/ovndestinationgeocoding/src/crossroads.cpp
    holdanesrc/velta/utilities/ovnnavigationutils/projects/ovndestinationgeocoding/src/speller_area.cpp
    link/src/usbendpoint.cpp
    mapengine/base/src/pool.cpp
    mapengine/core/src/extendedfacet.cpp
    mapengine/core/src/feature.cpp
    mapengine/core/src/placereffacet.cpp
    mapengine/dbengine/src/db_runtime.cpp
    mapengine/decoders/src/pointdecoders.cpp
    mapengine/layers/src/layertable.cpp
    mapengine/mapconfig/src/buildings3d.cpp
    mapengine/mapconfig/src/placesearch_config.cpp
    mapengine/maps/src/namedentries.cpp
    mapengine/mapview/src/mapset_render_engine.cpp
    mapengine/mapview/src/overlay.cpp
    mapengine/mapview/src/palette.cpp
    mapengine/mapview/src/selection.cpp
    mapengine/network/src/netcursor.cpp
    mapengine/network/src/netreader.cpp
    mapengine/network/src/segservice.cpp
    mapengine/places/src/maprecord.cpp
    mapengine/places/src/namerange.cpp
    mapengine/places/src/placereader.cpp
    mapengine/places/src/streetview.cpp
    mapengine/records/src/radius_cursor.cpp
    mapengine/routing/src/routingcfg.cpp
    mapengine/storage/src/mapdesc.cpp
    mapengine/storage/src/vfs.cpp
    mapengine/view/src/view_transform.cpp
    media/addmedia/src/menu.cpp
    media/addmedia/src/photopick.cpp
    media/addmedia/src/pickslideshow.cpp
    media/addmedia/src/preview.cpp
    media/addmedia/src/recpick.cpp
    media/addmedia/src/twoline.cpp
    media/audiobooks/src/playerdialog.cpp
    media/audiobooks/src/rowdialogs.cpp
    media/camera/app/src/capture.cpp
    media/host/app/src/mainmenu.cpp
    media/host/player/src/urlcache.cpp
    media/imageengine/src/imgtype.cpp
    media/imageengine/src/thumbgen.cpp
    media/imageengine/view/src/slidestrip.cpp
    media/imageproc/src/geometry.cpp
    media/library/src/mlfolderhandle.cpp
    media/library/src/mlgroupings.cpp
    media/library/src/mlvfs.cpp
    media/musicview/src/grouplists.cpp
    media/musicview/src/musicmenu.cpp
    media/musicview/src/mvbufferpage.cpp
    media/musicview/src/playlistedit.cpp
    media/musicview/src/playlistlist.cpp
    media/musicview/src/playlists.cpp
    media/musicview/src/playlistsongs.cpp
    media/musicview/src/playview.cpp
    media/musicview/src/recordinginfo.cpp
    media/musicview/src/recordings.cpp
    media/musicview/src/simplelist.cpp
    media/musicview/src/songinfo.cpp
    media/musicview/src/songlist.cpp
    media/photoview/screens/src/photocalendardlg.cpp
    media/photoview/screens/src/photolistdlg.cpp
    media/photoview/screens/src/photoviewdlg.cpp
    media/photoview/screens/src/videoplay.cpp
    media/photoview/src/pvkit.cpp
    media/photoview/widgets/src/combobox.cpp
    media/photoview/widgets/src/keyboard.cpp
    media/photoview/widgets/src/photocalendar.cpp
    media/photoview/widgets/src/photoviewer.cpp
    media/photoview/widgets/src/popupmenu.cpp
    media/photoview/widgets/src/propertypanel.cpp
    media/photoview/widgets/src/scrollbar.cpp
    media/photoview/widgets/src/seekbar.cpp
    media/photoview/widgets/src/simpleedit.cpp
    media/photoview/widgets/src/thumbnailview.cpp
    media/photoview/widgets/src/transbutton.cpp
    media/pixel/codegen/src/blitgen_colour.cpp
    media/pixel/codegen/src/blitgen_frame.cpp
    media/pixel/codegen/src/blitgen_l3seq.cpp
    media/pixel/codegen/src/blitgen_sample.cpp
    media/pixel/codegen/src/blitgen_unscaled.cpp
    media/pixel/codegen/src/blitgen_words.cpp
    media/preview/src/photopreview.cpp
    media/slideshow/player/src/slideplayer.cpp
    media/uikit/src/uicontrols.cpp
    media/uikit/src/uidialogs.cpp
    media/uikit/src/uiwindow.cpp
    media/voxcap/aac/src/aactargets.cpp
    media/voxcap/engine/src/yuvsource.cpp
    objectstore/src/context_open.cpp
    objectstore/src/edb_handles.cpp
    objectstore/src/layout_model.cpp
    objectstore/src/quickspell.cpp
    objectstore/src/variant_arith.cpp
    objectstore/src/variant_compare.cpp
    objectstore/src/variant_serial.cpp
    pctools/uplift/src/update.cpp
    platform/core/src/waitqueue.cpp
    platform/core/src/winsock.cpp
    platform/devices/audio/src/wavein.cpp
    platform/guikit/src/pegwidgets.cpp
    platform/hostlink/src/broker_input.cpp
    platform/pc/src/msxml.cpp
    platform/pc/src/pcpaths.cpp
    platform/user/src/edit.cpp
    shell/core/src/unitinfo.cpp
    shell/screens/src/mainscreen.cpp
    shell/screens/src/messagebox.cpp
    shell/screens/src/prompts.cpp
    shell/ui/src/shellkeymapper.cpp
    shell/xml/src/xmlstream.cpp
    uilayer/screenwidgets/src/expandingrow.cpp
    uilayer/screenwidgets/src/keys.cpp
    uilayer/screenwidgets/src/labels.cpp
    uilayer/screenwidgets/src/valuebuilders.cpp
    # Their own constant or class has the name of one in a header that other
    # files of the library include (and the host's socket header beside the
    # device's in the test carrier).
    link/src/stream.cpp
    link/testsupport/src/testcarrier_sys.cpp
    mapengine/mapview/src/map_view.cpp
    media/imageengine/view/src/gifanim.cpp
    shell/core/src/powercontroller.cpp
)
# Programs and libraries that take both the link's and the object store's
# ovnCStream, or the host's socket header beside the device's, and the
# journeys' test program (made without trek_test, its cases share their
# helpers' names): file by file.
set(_trek_unity_libs_apart farhand_devicelink trekdemo_journey_tests udsdemo udsmodel uplift
    uplift_update_child)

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

# The paths of the product sources (names matching `pattern`) that a test
# program compiles itself, in `out`.
function(_trek_test_product_sources target pattern out)
  get_target_property(sources ${target} SOURCES)
  set(found "")
  foreach(source IN LISTS sources)
    if(source MATCHES "${pattern}")
      _trek_own_test_source(${target} ${source} own)
      if(NOT own)
        list(APPEND found ${own_path})
      endif()
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The product sources a test program compiles itself keep every sanitizer
# (their test-only flags are the target's; source options keep them apart
# from the unity batches, which they are not part of anyway).
function(_trek_test_product_sanitizers target)
  _trek_test_product_sources(${target} "\\.(cpp|cc|cxx)$" paths)
  foreach(path IN LISTS paths)
    get_property(options SOURCE ${path} TARGET_DIRECTORY ${target} PROPERTY COMPILE_OPTIONS)
    if(NOT "-fsanitize=undefined" IN_LIST options)
      set_property(SOURCE ${path} TARGET_DIRECTORY ${target} APPEND
                   PROPERTY COMPILE_OPTIONS -fsanitize=undefined)
    endif()
  endforeach()
endfunction()

# The product sources a test program compiles itself keep the build
# type's optimisation level when the program's own sources take another.
function(_trek_test_product_optimize target level)
  _trek_test_product_sources(${target} "\\.(cpp|cc|cxx|c)$" paths)
  foreach(path IN LISTS paths)
    set_property(SOURCE ${path} TARGET_DIRECTORY ${target} APPEND
                 PROPERTY COMPILE_OPTIONS ${level})
  endforeach()
endfunction()

# Batches `target` when it has more than one source to batch.
function(_trek_unity_on target count batch)
  if(count GREATER 1)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
    # Types of a .cpp's anonymous namespace (fixtures, a class's members) are
    # right there; g++ warns of them as if the included .cpp were a header.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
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
  _trek_unity_on(${target} ${count} ${TREK_UNITY_BATCH})
endfunction()

# Batches the product target's own sources, but those that stay alone.
function(_trek_unity_product target)
  get_target_property(type ${target} TYPE)
  get_target_property(no_unity ${target} TREK_NO_UNITY)
  if(no_unity OR target IN_LIST _trek_unity_libs_apart
     OR NOT type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|STATIC_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
    return()
  endif()
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  set(count 0)
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<" OR source MATCHES "\\.(h|hpp|hxx|inc)$")
      continue()
    endif()
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${path})
    string(FIND "${path}" "${CMAKE_BINARY_DIR}/" in_build)
    # Only C++ sources were scanned; generated ones are not there to scan.
    if(source MATCHES "\\.(cpp|cc|cxx)$" AND NOT in_build EQUAL 0
       AND NOT rel IN_LIST _trek_unity_libs_alone)
      math(EXPR count "${count} + 1")
    else()
      set_source_files_properties(${path} TARGET_DIRECTORY ${target}
                                  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
  _trek_unity_on(${target} ${count} ${TREK_UNITY_LIBS_BATCH})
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
  set(clang_launcher "")
  if(TREK_SANITIZE AND TREK_TEST_CLANG AND TREK_CLANGXX_PROGRAM AND NOT TREK_TEST_SOURCES_UBSAN
     AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(clang_launcher ${PROJECT_SOURCE_DIR}/cmake/trek-test-cxx ${TREK_CLANGXX_PROGRAM}
                       ${CMAKE_CXX_COMPILER} ${CMAKE_CXX_COMPILER_LAUNCHER})
  endif()
  if(TREK_SANITIZE OR TREK_TSAN)
    foreach(target IN LISTS targets)
      get_target_property(is_test ${target} TREK_TEST)
      if(is_test)
        target_compile_options(${target} PRIVATE -O${TREK_TEST_OPTIMIZE})
        if(TREK_SANITIZE AND NOT TREK_TEST_SOURCES_UBSAN)
          target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
          _trek_test_product_sanitizers(${target})
        endif()
        if(clang_launcher)
          set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${clang_launcher}")
        endif()
      endif()
    endforeach()
  endif()
  set(release_test_level "")
  if(NOT TREK_SANITIZE AND NOT TREK_TSAN AND NOT TREK_FUZZ
     AND NOT "${TREK_RELEASE_TEST_OPTIMIZE}" STREQUAL "")
    string(TOUPPER "${CMAKE_BUILD_TYPE}" type)
    string(REGEX MATCH "-O[0-9sgz]" product_level "${CMAKE_CXX_FLAGS_${type}} ${CMAKE_CXX_FLAGS}")
    if(product_level STREQUAL "")
      set(product_level -O0)
    endif()
    set(release_test_level -O${TREK_RELEASE_TEST_OPTIMIZE})
    foreach(target IN LISTS targets)
      get_target_property(is_test ${target} TREK_TEST)
      if(is_test)
        target_compile_options(${target} PRIVATE ${release_test_level})
        _trek_test_product_optimize(${target} ${product_level})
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
  if(TREK_UNITY_LIBS)
    foreach(target IN LISTS targets)
      get_target_property(is_test ${target} TREK_TEST)
      if(NOT is_test)
        _trek_unity_product(${target})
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
  if(release_test_level)
    target_compile_options(trek_pch_test PRIVATE ${release_test_level})
  endif()
  if(clang_launcher)
    set_target_properties(trek_pch_test PROPERTIES CXX_COMPILER_LAUNCHER "${clang_launcher}")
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
