# Runs ostrel-snapshot on the "overview" scene at scale 1.5 and checks that a
# PNG of 1530 × 1035 pixels came out; also that an unknown scene fails.
file(REMOVE ${OUT})
execute_process(COMMAND ${TOOL} --scale 1.5 overview ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ostrel-snapshot failed: ${status}")
endif()
file(READ ${OUT} header LIMIT 24 HEX)
# Signature, IHDR, then width 0x5fa (1530) and height 0x40b (1035).
if(NOT header STREQUAL "89504e470d0a1a0a0000000d49484452000005fa0000040b")
  message(FATAL_ERROR "not the expected PNG header: ${header}")
endif()
execute_process(COMMAND ${TOOL} no-such-scene ${OUT}.unused RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
if(status EQUAL 0 OR EXISTS ${OUT}.unused)
  message(FATAL_ERROR "an unknown scene must fail without writing")
endif()
