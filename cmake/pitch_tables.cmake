# The generator of the sound driver's pitch tables: it links the library for
# the chips' pitch formulas. driver/pitch_tables.inc is committed (the driver
# assembles without this build); `cmake --build build --target pitch-tables`
# writes it again, and a test checks that it is what the generator writes.
add_executable(make_pitch_tables driver/make_pitch_tables.cpp)
target_link_libraries(make_pitch_tables PRIVATE velmoc_core)
add_custom_target(pitch-tables
  COMMAND make_pitch_tables ${CMAKE_SOURCE_DIR}/driver/pitch_tables.inc
  COMMENT "Writing driver/pitch_tables.inc"
  VERBATIM)
