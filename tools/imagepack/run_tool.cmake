# Runs the pack writer on the sample manifest and checks the pack's header.
execute_process(COMMAND ${TOOL} ${MANIFEST} ${OUT} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "imagepack failed: ${err}")
endif()
file(READ ${OUT} head LIMIT 24 HEX)
# "OVN_IMGS", format 1/1, 3 images, 1 font.
if(NOT head MATCHES "^4f564e5f494d4753........0100010003000000" OR NOT head MATCHES "01000000$")
  message(FATAL_ERROR "unexpected pack header ${head}")
endif()
execute_process(COMMAND ${TOOL} ${MANIFEST}.missing ${OUT}.bad RESULT_VARIABLE rc2 ERROR_QUIET)
if(rc2 EQUAL 0)
  message(FATAL_ERROR "a missing manifest was not reported")
endif()
