# Fails when PROGRAM still needs a library of the build's own library folder
# (LIBDIR): trek_static_program linked those libraries into it.
execute_process(COMMAND ${READELF} -d ${PROGRAM} OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot read the dynamic section of ${PROGRAM}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^[]*\\[[^]]+\\]" needed "${dynamic}")
foreach(entry IN LISTS needed)
  string(REGEX REPLACE ".*\\[([^]]+)\\]" "\\1" name "${entry}")
  if(EXISTS ${LIBDIR}/${name})
    message(FATAL_ERROR "${PROGRAM} still loads ${name}, which it should carry itself")
  endif()
endforeach()
