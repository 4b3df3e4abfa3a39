# The generator of the sound driver's pitch tables, built with the chips'
# pitch formulas alone (the library holds the driver, which holds the tables). driver/pitch_tables.inc is committed (the driver
# assembles without this build); `cmake --build build --target pitch-tables`
# writes it again, and a test checks that it is what the generator writes.
add_executable(make_pitch_tables driver/make_pitch_tables.cpp play/chip_registers.cpp)
target_include_directories(make_pitch_tables PRIVATE ${CMAKE_SOURCE_DIR})
add_custom_target(pitch-tables
  COMMAND make_pitch_tables ${CMAKE_SOURCE_DIR}/driver/pitch_tables.inc
  COMMENT "Writing driver/pitch_tables.inc"
  VERBATIM)
