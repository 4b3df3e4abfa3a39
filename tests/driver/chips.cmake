# The chip writers (driver/chips.s) assembled with the test's stand-in for
# the track player, run in the tests' 6502 against the driver model; and the
# committed pitch tables checked against their generator.
set(CHIPS_TEST_DIR ${CMAKE_CURRENT_BINARY_DIR}/driver-chips)
set(CHIPS_TEST_BINARY ${CHIPS_TEST_DIR}/chips_test.bin)
set(CHIPS_TEST_LABELS ${CHIPS_TEST_DIR}/chips_test.lbl)
file(MAKE_DIRECTORY ${CHIPS_TEST_DIR})
find_program(CHIPS_CA65 ca65 REQUIRED)
find_program(CHIPS_LD65 ld65 REQUIRED)
set(chips_test_objects)
foreach(source ${CMAKE_SOURCE_DIR}/driver/chips.s ${CMAKE_CURRENT_LIST_DIR}/chips_stub.s)
  get_filename_component(name ${source} NAME_WE)
  set(object ${CHIPS_TEST_DIR}/${name}.o)
  add_custom_command(OUTPUT ${object}
    COMMAND ${CHIPS_CA65} --cpu 6502 -g -I ${CMAKE_SOURCE_DIR}/driver -o ${object} ${source}
    DEPENDS ${source} ${CMAKE_SOURCE_DIR}/driver/interface.inc
            ${CMAKE_SOURCE_DIR}/driver/pitch_tables.inc
    VERBATIM)
  list(APPEND chips_test_objects ${object})
endforeach()
add_custom_command(OUTPUT ${CHIPS_TEST_BINARY} ${CHIPS_TEST_LABELS}
  COMMAND ${CHIPS_LD65} -C ${CMAKE_CURRENT_LIST_DIR}/chips_test.cfg -o ${CHIPS_TEST_BINARY}
          -Ln ${CHIPS_TEST_LABELS} ${chips_test_objects}
  DEPENDS ${chips_test_objects} ${CMAKE_CURRENT_LIST_DIR}/chips_test.cfg
  VERBATIM)
add_custom_target(chips_test_driver DEPENDS ${CHIPS_TEST_BINARY} ${CHIPS_TEST_LABELS})

add_executable(chips_tests ${CMAKE_CURRENT_LIST_DIR}/chips_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/console.cpp ${CMAKE_CURRENT_LIST_DIR}/score_generator.cpp)
target_link_libraries(chips_tests PRIVATE velmoc_core cpu6502 GTest::gtest_main)
target_include_directories(chips_tests PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(chips_tests PRIVATE
  VELMOC_CHIPS_BINARY="${CHIPS_TEST_BINARY}"
  VELMOC_CHIPS_LABELS="${CHIPS_TEST_LABELS}"
  VELMOC_COMPILER="$<TARGET_FILE:velmoc>"
  VELMOC_EXAMPLES="${CMAKE_SOURCE_DIR}/examples"
  VELMOC_STRESS_SCORE="${CMAKE_CURRENT_LIST_DIR}/chips_stress.mml"
  VELMOC_CHIPS_RANDOM_SCORES=1000)
add_dependencies(chips_tests chips_test_driver velmoc)
gtest_discover_tests(chips_tests TEST_PREFIX driver/chips/ DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 1200)

add_test(NAME driver/pitch-tables-current
  COMMAND ${CMAKE_COMMAND} -DGENERATOR=$<TARGET_FILE:make_pitch_tables>
          -DCOMMITTED=${CMAKE_SOURCE_DIR}/driver/pitch_tables.inc
          -DSCRATCH=${CHIPS_TEST_DIR}/pitch_tables.now
          -P ${CMAKE_CURRENT_LIST_DIR}/compare_pitch_tables.cmake)
