# Renders the artwork twice into fresh folders, writes the application's
# and the shell's packs from each, and fails unless the two builds' packs
# are the same bytes.
file(REMOVE_RECURSE ${WORK})
foreach(run a b)
  execute_process(COMMAND ${PERL} ${SOURCE}/art/render.pl ${SOURCE}/art/art.manifest
                          ${SOURCE}/tools/imagepack/app.manifest ${WORK}/${run} ${RSVG}
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "rendering failed: ${err}")
  endif()
  execute_process(COMMAND ${IMAGEPACK} ${SOURCE}/tools/imagepack/app.manifest
                          ${WORK}/${run}/images.bin ${WORK}/${run} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "imagepack failed: ${err}")
  endif()
  execute_process(COMMAND ${PGFPACK} ${WORK}/${run}/HubdeckV.pgf ${WORK}/${run}
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pgfpack failed: ${err}")
  endif()
endforeach()
foreach(pack images.bin HubdeckV.pgf)
  file(SHA256 ${WORK}/a/${pack} one)
  file(SHA256 ${WORK}/b/${pack} two)
  if(NOT one STREQUAL two)
    message(FATAL_ERROR "${pack} differs between two builds")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
