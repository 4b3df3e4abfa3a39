# Writes OUTPUT, a C++ unit that defines builtInDriver(): the bytes of the
# linked driver BINARY and the entry points that its label file LABELS
# (ld65 -Ln) gives for velmoc_init and velmoc_play.
file(READ ${BINARY} driver_hex HEX)
file(STRINGS ${LABELS} label_lines)
foreach(entry velmoc_init velmoc_play)
  set(${entry}_address "")
  foreach(line ${label_lines})
    if(line MATCHES "^al ([0-9A-Fa-f]+) \\.${entry}$")
      set(${entry}_address "0x${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(${entry}_address STREQUAL "")
    message(FATAL_ERROR "${LABELS} has no label ${entry}")
  endif()
endforeach()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," driver_bytes "${driver_hex}")
# Sixteen bytes a line.
string(REPEAT "0x..," 16 sixteen_bytes)
string(REGEX REPLACE "(${sixteen_bytes})" "\\1\n        " driver_bytes "${driver_bytes}")
file(WRITE ${OUTPUT}.new
"// Generated from the assembled sound driver (driver/*.s) by cmake/embed_driver.cmake.
#include \"play/driver_image.h\"

namespace velmoc {

const DriverProgram& builtInDriver() {
    static const DriverProgram driver{
        {${driver_bytes}},
        static_cast<uint16_t>(${velmoc_init_address}),
        static_cast<uint16_t>(${velmoc_play_address})};
    return driver;
}

} // namespace velmoc
")
file(RENAME ${OUTPUT}.new ${OUTPUT})
