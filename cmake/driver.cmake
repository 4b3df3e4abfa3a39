# The 6502 sound driver: ca65 assembles driver/*.s, ld65 links them with
# driver/velmoc.cfg into the driver's ROM bytes and a label file, and
# cmake/embed_driver.cmake turns both into play/driver_builtin.cpp, the
# builtInDriver() that the library holds.
find_program(VELMOC_CA65 ca65 REQUIRED)
find_program(VELMOC_LD65 ld65 REQUIRED)

set(VELMOC_DRIVER_SOURCES ${CMAKE_SOURCE_DIR}/driver/core.s ${CMAKE_SOURCE_DIR}/driver/chips.s)
set(VELMOC_DRIVER_DIR ${CMAKE_BINARY_DIR}/driver)
set(VELMOC_DRIVER_BINARY ${VELMOC_DRIVER_DIR}/velmoc_driver.bin)
set(VELMOC_DRIVER_LABELS ${VELMOC_DRIVER_DIR}/velmoc_driver.lbl)
set(VELMOC_DRIVER_CPP ${VELMOC_DRIVER_DIR}/driver_builtin.cpp)
file(MAKE_DIRECTORY ${VELMOC_DRIVER_DIR})

# -g changes no byte of the driver; it puts every label, not only the
# exported ones, in the label file, so that the tests can name the routine
# of any address (driver_tests' profile, VELMOC_DRIVER_PROFILE).
set(driver_objects)
foreach(source ${VELMOC_DRIVER_SOURCES})
  get_filename_component(name ${source} NAME_WE)
  set(object ${VELMOC_DRIVER_DIR}/${name}.o)
  add_custom_command(OUTPUT ${object}
    COMMAND ${VELMOC_CA65} --cpu 6502 -g -I ${CMAKE_SOURCE_DIR}/driver -o ${object} ${source}
    DEPENDS ${source} ${CMAKE_SOURCE_DIR}/driver/interface.inc
            ${CMAKE_SOURCE_DIR}/driver/pitch_tables.inc
    COMMENT "Assembling driver/${name}.s"
    VERBATIM)
  list(APPEND driver_objects ${object})
endforeach()

add_custom_command(OUTPUT ${VELMOC_DRIVER_BINARY} ${VELMOC_DRIVER_LABELS}
  COMMAND ${VELMOC_LD65} -C ${CMAKE_SOURCE_DIR}/driver/velmoc.cfg -o ${VELMOC_DRIVER_BINARY}
          -Ln ${VELMOC_DRIVER_LABELS} ${driver_objects}
  DEPENDS ${driver_objects} ${CMAKE_SOURCE_DIR}/driver/velmoc.cfg
  COMMENT "Linking the sound driver"
  VERBATIM)

add_custom_command(OUTPUT ${VELMOC_DRIVER_CPP}
  COMMAND ${CMAKE_COMMAND} -DBINARY=${VELMOC_DRIVER_BINARY} -DLABELS=${VELMOC_DRIVER_LABELS}
          -DOUTPUT=${VELMOC_DRIVER_CPP} -P ${CMAKE_SOURCE_DIR}/cmake/embed_driver.cmake
  DEPENDS ${VELMOC_DRIVER_BINARY} ${VELMOC_DRIVER_LABELS} ${CMAKE_SOURCE_DIR}/cmake/embed_driver.cmake
  COMMENT "Embedding the sound driver"
  VERBATIM)
