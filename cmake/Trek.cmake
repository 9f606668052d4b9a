# Build helpers shared by every folder.
#
# trek_add_subdirs()   adds each immediate subfolder that has a CMakeLists.txt
#                      (honouring TREK_ONLY), so parents need no edits when a
#                      folder is added.
# trek_test(NAME n LABEL l SOURCES ... LIBS ...)
#                      a GoogleTest executable registered with ctest.
# trek_fuzz(LIBS ...)  with TREK_FUZZ on, one libFuzzer program per
#                      fuzz/*.cpp of the calling folder, linked with LIBS and
#                      seeing the folder's src/; they land in <build>/fuzz.

function(_trek_wanted rel out)
  if(NOT TREK_ONLY)
    set(${out} TRUE PARENT_SCOPE)
    return()
  endif()
  foreach(want IN LISTS TREK_ONLY)
    string(FIND "${want}/" "${rel}/" pos_a)
    string(FIND "${rel}/" "${want}/" pos_b)
    if(pos_a EQUAL 0 OR pos_b EQUAL 0)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

function(trek_add_subdirs)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${child})
    if(NOT IS_DIRECTORY ${dir} OR NOT EXISTS ${dir}/CMakeLists.txt)
      continue()
    endif()
    if(child MATCHES "^(build|\\.git|tests|testdata|fuzz)$")
      continue()
    endif()
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
    if(rel STREQUAL "bench" AND NOT TREK_BENCH)
      continue()
    endif()
    _trek_wanted("${rel}" ok)
    if(ok)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# The tests' temporary folder (TMPDIR): one per build, emptied before and
# after every ctest run, so what a failed, crashed or timed-out case left
# there goes with the run. Not the build tree: the sockets tests make under
# TMPDIR must fit a socket address (108 bytes). In memory (/dev/shm) where
# the machine has room there: the store's tests create, sync and delete
# files by the thousand, and on a disk's file system that took a third of
# their processor time and most of their wall time; else under /tmp.
set(TREK_TEST_TMPROOT "" CACHE PATH
    "Where the tests' temporary folder goes (empty: /dev/shm with 2 GB free, else /tmp)")
set(_trek_tmproot "${TREK_TEST_TMPROOT}")
if(NOT _trek_tmproot)
  set(_trek_tmproot /tmp)
  if(IS_DIRECTORY /dev/shm)
    execute_process(COMMAND df -Pk /dev/shm OUTPUT_VARIABLE _trek_df RESULT_VARIABLE _trek_df_rc
                    ERROR_QUIET)
    if(_trek_df_rc EQUAL 0 AND _trek_df MATCHES "\n[^ ]+ +[0-9]+ +[0-9]+ +([0-9]+)")
      if(CMAKE_MATCH_1 GREATER_EQUAL 2097152)
        set(_trek_tmproot /dev/shm)
      endif()
    endif()
  endif()
endif()
string(MD5 _trek_build_hash "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${_trek_build_hash}" 0 10 _trek_build_hash)
set(TREK_TEST_TMPDIR "${_trek_tmproot}/trek-tests-${_trek_build_hash}" CACHE INTERNAL
    "The tests' temporary folder")
set(TREK_TEST_ENV "TREK_SYSTEM_DIR=${CMAKE_BINARY_DIR}/bin;TREK_SOURCE_DIR=${PROJECT_SOURCE_DIR};TMPDIR=${TREK_TEST_TMPDIR}")
list(APPEND TREK_TEST_ENV "TREK_REFDATA_DIR=${TREK_REFDATA_DIR}")
foreach(_when Before After)
  add_test(NAME TestTemp.EmptiedRun${_when}
           COMMAND ${CMAKE_COMMAND} -DDIR=${TREK_TEST_TMPDIR} -P ${CMAKE_CURRENT_LIST_DIR}/trek_empty_dir.cmake)
endforeach()
set_tests_properties(TestTemp.EmptiedRunBefore PROPERTIES FIXTURES_SETUP trek_temp)
set_tests_properties(TestTemp.EmptiedRunAfter PROPERTIES FIXTURES_CLEANUP trek_temp)

function(trek_test)
  cmake_parse_arguments(T "" "NAME;LABEL;WORKDIR" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  # TREK_TEST: the program reuses the tests' precompiled headers (cmake/TrekSpeed.cmake).
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
                                             TREK_TEST TRUE)
  if(NOT T_WORKDIR)
    set(T_WORKDIR ${CMAKE_BINARY_DIR}/tests)
  endif()
  gtest_discover_tests(${T_NAME}
    WORKING_DIRECTORY ${T_WORKDIR}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${T_LABEL}"
               FIXTURES_REQUIRED trek_temp)
  # The environment, a list, after the discovered cases are read: the
  # discovery would split it into properties of its own.
  set(env_file ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_env.cmake)
  file(WRITE ${env_file}
       "if(${T_NAME}_TESTS)\n"
       "  set_tests_properties(\${${T_NAME}_TESTS} PROPERTIES ENVIRONMENT \"${TREK_TEST_ENV}\")\n"
       # "case" marks a GoogleTest case: scripts/test.sh runs them whole.
       "  set_tests_properties(\${${T_NAME}_TESTS} PROPERTIES LABELS \"${T_LABEL};case\")\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_file})
endfunction()

# The build's resource step: a version block in a target's ".ce_rsrc"
# section, read back by GetFileVersionInfoW.
#   trek_version_resource(target "ProductVersion=1,5" "FileDescription=...")
function(trek_version_resource target)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.cpp)
  add_custom_command(OUTPUT ${out} COMMAND ce_verinfo ${out} ${ARGN} DEPENDS ce_verinfo
                     COMMENT "Version resource of ${target}" VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()

# The release of the tree's VERSION file: TREK_RELEASE_VERSION "1,5,7" (the
# form version resources carry) and TREK_RELEASE_DATE "16/03/09".
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/VERSION)
file(STRINGS ${PROJECT_SOURCE_DIR}/VERSION _trek_release REGEX "^[a-z]+=")
foreach(_line IN LISTS _trek_release)
  string(REGEX MATCH "^([a-z]+)=(.*)$" _ ${_line})
  set(_trek_release_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
endforeach()
set(TREK_RELEASE_DATE "")
if(_trek_release_date MATCHES "^[0-9][0-9]([0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
  set(TREK_RELEASE_DATE "${CMAKE_MATCH_3}/${CMAKE_MATCH_2}/${CMAKE_MATCH_1}")
endif()
foreach(_part major minor build)
  if(NOT _trek_release_${_part} MATCHES "^[0-9]+$")
    set(TREK_RELEASE_DATE "")
  endif()
endforeach()
if(TREK_RELEASE_DATE STREQUAL "")
  message(FATAL_ERROR "VERSION: needs major=, minor=, build= numbers and date=YYYY-MM-DD")
endif()
set(TREK_RELEASE_VERSION "${_trek_release_major},${_trek_release_minor},${_trek_release_build}")
# The release's day as yyyymmdd (20090316): the device's software cannot
# have been built before it.
string(REPLACE "-" "" TREK_RELEASE_DAY "${_trek_release_date}")
set(TREK_RELEASE_BUILD "${_trek_release_build}")

# A program or library of the device with the release's version resource:
# ProductVersion and FileVersion "1,5,7", PrivateBuild the build, Date.
function(trek_release_resource target description)
  trek_version_resource(${target} "FileDescription=${description}"
    "ProductVersion=${TREK_RELEASE_VERSION}" "FileVersion=${TREK_RELEASE_VERSION}"
    "PrivateBuild=${TREK_RELEASE_BUILD}" "Date=${TREK_RELEASE_DATE}")
endfunction()

function(trek_fuzz)
  if(NOT TREK_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  foreach(source IN LISTS sources)
    get_filename_component(stem ${source} NAME_WE)
    set(name ${folder}_${stem})
    add_executable(${name} ${source})
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
                                               ${CMAKE_CURRENT_SOURCE_DIR}/fuzz
                                               ${PROJECT_SOURCE_DIR}/cmake/fuzz)
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  endforeach()
endfunction()

# trek_static_program(PROGRAM p [REPLACE lib with ...])
#                      links the project's shared libraries that p would load
#                      into p itself: their objects join the program (in
#                      dependency order, so static objects are built in the
#                      order the loader would have run them), the program
#                      exports what they exported (modules it opens find them
#                      there), and none of them is loaded at its start. Each
#                      REPLACE pair links `with` in place of `lib` (a build
#                      of the same library for this program's side). Outside
#                      the sanitizer and fuzz builds the C++ runtime and the
#                      system libraries join too, where their archives exist.
#                      Call it in p's folder; the linking is worked out at
#                      the top folder's end, once every library is defined.
function(_trek_link_items target out)
  set(items "")
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(own ${target} LINK_LIBRARIES)
    if(own)
      list(APPEND items ${own})
    endif()
  endif()
  get_target_property(iface ${target} INTERFACE_LINK_LIBRARIES)
  if(iface)
    list(APPEND items ${iface})
  endif()
  set(names "")
  foreach(item IN LISTS items)
    # Link-only and feature wrappers name their libraries after the comma
    # or colon; the folder markers of calls made elsewhere name none.
    if(item MATCHES "^\\$<LINK_ONLY:(.+)>$")
      set(item "${CMAKE_MATCH_1}")
    elseif(item MATCHES "^\\$<LINK_LIBRARY:[A-Za-z_]+,(.+)>$")
      set(item "${CMAKE_MATCH_1}")
    endif()
    if(item MATCHES "^::@" OR item MATCHES "^\\$<")
      continue()
    endif()
    list(APPEND names ${item})
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

function(_trek_shared_walk item)
  if(NOT TARGET ${item})
    return()
  endif()
  get_target_property(real ${item} ALIASED_TARGET)
  if(real)
    set(item ${real})
  endif()
  get_target_property(imported ${item} IMPORTED)
  if(imported)
    return()
  endif()
  list(FIND _trek_replace_from ${item} at)
  if(at GREATER -1)
    list(GET _trek_replace_to ${at} item)
  endif()
  get_property(seen GLOBAL PROPERTY _trek_walk_seen)
  if(item IN_LIST seen)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY _trek_walk_seen ${item})
  _trek_link_items(${item} deps)
  foreach(dep IN LISTS deps)
    _trek_shared_walk(${dep})
  endforeach()
  get_target_property(type ${item} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    set_property(GLOBAL APPEND PROPERTY _trek_walk_shared ${item})
  endif()
endfunction()

function(trek_static_program)
  cmake_parse_arguments(S "" "PROGRAM" "REPLACE" ${ARGN})
  # None of the folded libraries may still be loaded: a second copy would
  # keep a second handle table, clock and device root.
  add_custom_command(TARGET ${S_PROGRAM} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${S_PROGRAM}>
            -DREADELF=${CMAKE_READELF} -DLIBDIR=${CMAKE_LIBRARY_OUTPUT_DIRECTORY}
            -P ${PROJECT_SOURCE_DIR}/cmake/check-needed.cmake
    VERBATIM)
  # A deferred call reads its arguments when it runs: pass them as text.
  set_property(GLOBAL PROPERTY _trek_static_${S_PROGRAM}_replace "${S_REPLACE}")
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]]
                            CALL _trek_static_link [[${S_PROGRAM}]])")
endfunction()

function(_trek_static_link program)
  set(S_PROGRAM ${program})
  get_property(S_REPLACE GLOBAL PROPERTY _trek_static_${program}_replace)
  set(_trek_replace_from "")
  set(_trek_replace_to "")
  set(pairs ${S_REPLACE})
  while(pairs)
    list(POP_FRONT pairs from to)
    list(APPEND _trek_replace_from ${from})
    list(APPEND _trek_replace_to ${to})
  endwhile()
  set_property(GLOBAL PROPERTY _trek_walk_seen "")
  set_property(GLOBAL PROPERTY _trek_walk_shared "")
  _trek_link_items(${S_PROGRAM} roots)
  foreach(root IN LISTS roots)
    _trek_shared_walk(${root})
  endforeach()
  get_property(shared GLOBAL PROPERTY _trek_walk_shared)

  foreach(lib IN LISTS shared)
    # A library made of object libraries' objects has none of its own.
    get_target_property(sources ${lib} SOURCES)
    set(objects "")
    set(own FALSE)
    foreach(source IN LISTS sources)
      if(source MATCHES "^\\$<TARGET_OBJECTS:")
        list(APPEND objects "${source}")
      else()
        set(own TRUE)
      endif()
    endforeach()
    if(own)
      list(PREPEND objects "$<TARGET_OBJECTS:${lib}>")
    endif()
    target_sources(${S_PROGRAM} PRIVATE ${objects})
    # What the library itself links, private parts too (replaced names
    # stand for their replacements; the shared libraries stay on the line
    # unused, see --as-needed below).
    get_target_property(links ${lib} LINK_LIBRARIES)
    foreach(link IN LISTS links)
      list(FIND _trek_replace_from "${link}" at)
      if(at GREATER -1)
        list(GET _trek_replace_to ${at} link)
      endif()
      if(link MATCHES "^::@" OR link MATCHES "^\\$<")
        continue()
      endif()
      # Imported targets are seen only in the folder that found them: find
      # the package here too.
      # (SQLite::SQLite3 comes from the package SQLite3).
      if(link MATCHES "^([A-Za-z0-9_]+)::([A-Za-z0-9_]+)$" AND NOT TARGET ${link})
        set(suffix ${CMAKE_MATCH_2})
        find_package(${CMAKE_MATCH_1} QUIET)
        if(NOT TARGET ${link})
          find_package(${suffix} QUIET)
        endif()
        if(NOT TARGET ${link})
          message(FATAL_ERROR "${S_PROGRAM}: cannot link ${link} that ${lib} links")
        endif()
      endif()
      target_link_libraries(${S_PROGRAM} PRIVATE "${link}")
    endforeach()
  endforeach()
  # Every symbol the objects define is already in the program when the
  # linker reaches the shared libraries, so none of them becomes a needed
  # library; the program exports its objects' symbols (not those of the
  # archives it links), as the libraries did.
  set_target_properties(${S_PROGRAM} PROPERTIES ENABLE_EXPORTS ON)
  target_link_options(${S_PROGRAM} PRIVATE "LINKER:--as-needed" "LINKER:--exclude-libs,ALL")

  if(NOT TREK_SANITIZE AND NOT TREK_TSAN AND NOT TREK_FUZZ)
    # The runtime and the system libraries from their archives: the loader
    # then maps, relocates and binds only the C library at the start. All
    # or none: FreeType's archive needs Brotli's, and so on.
    set(archives "")
    set(missing "")
    foreach(name png16 jpeg gif freetype sqlite3 z brotlidec brotlicommon)
      find_library(TREK_STATIC_${name} NAMES lib${name}.a)
      if(TREK_STATIC_${name})
        list(APPEND archives ${TREK_STATIC_${name}})
      else()
        list(APPEND missing lib${name}.a)
      endif()
    endforeach()
    target_link_options(${S_PROGRAM} PRIVATE -static-libstdc++ -static-libgcc)
    if(missing)
      message(STATUS "${S_PROGRAM} loads the system libraries: no ${missing}")
    else()
      # Whole archives first: nothing later on the line needs the shared
      # ones then. Brotli's only serve FreeType's.
      list(POP_BACK archives brotlicommon)
      list(POP_BACK archives brotlidec)
      list(JOIN archives " " archives)
      target_link_options(${S_PROGRAM} PRIVATE
        "SHELL:-Wl,--push-state,--whole-archive ${archives} -Wl,--pop-state ${brotlidec} ${brotlicommon}")
    endif()
  endif()
endfunction()
