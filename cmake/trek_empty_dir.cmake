# Empties the folder DIR (made if missing): cmake -DDIR=... -P trek_empty_dir.cmake
if(NOT DIR MATCHES "/trek-tests-[0-9a-f]+$")
  message(FATAL_ERROR "refusing to empty '${DIR}': not a tests' temporary folder")
endif()
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")
