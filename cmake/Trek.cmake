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

function(trek_test)
  cmake_parse_arguments(T "" "NAME;LABEL;WORKDIR" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(NOT T_WORKDIR)
    set(T_WORKDIR ${CMAKE_BINARY_DIR}/tests)
  endif()
  gtest_discover_tests(${T_NAME}
    WORKING_DIRECTORY ${T_WORKDIR}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${T_LABEL}"
               ENVIRONMENT "TREK_SYSTEM_DIR=${CMAKE_BINARY_DIR}/bin;TREK_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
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
