# Runs the pitch tables' generator into SCRATCH and fails unless the result
# is the committed COMMITTED, byte for byte.
execute_process(COMMAND ${GENERATOR} ${SCRATCH} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make_pitch_tables failed: ${status}")
endif()
file(READ ${SCRATCH} now HEX)
file(READ ${COMMITTED} committed HEX)
file(REMOVE ${SCRATCH})
if(NOT now STREQUAL committed)
  message(FATAL_ERROR "driver/pitch_tables.inc is not what make_pitch_tables writes now: "
                      "cmake --build build --target pitch-tables")
endif()
