# The Windows installer (NSIS): Pelko-<version>-setup.exe next to the build's programs.
find_program(MAKENSIS makensis)
if(NOT MAKENSIS)
  message(STATUS "makensis not found: no Windows installer")
  return()
endif()

set(INSTALLER_FILE ${CMAKE_BINARY_DIR}/Pelko-${PROJECT_VERSION}-setup.exe)
set(ICON_FILE ${PELKO_ICON_FILE})
set(PELKO_EXE $<TARGET_FILE:Pelko>)
set(CLI_EXE $<TARGET_FILE:pelko-cli>)
set(SIM_EXE $<TARGET_FILE:zarvo-sim>)
set(DISSECTOR ${CMAKE_SOURCE_DIR}/tools/wireshark/zarvo.lua)
configure_file(${CMAKE_SOURCE_DIR}/data/windows/Pelko.nsi.in ${CMAKE_BINARY_DIR}/Pelko.nsi.in @ONLY)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/Pelko.nsi INPUT ${CMAKE_BINARY_DIR}/Pelko.nsi.in)

add_custom_command(
  OUTPUT ${INSTALLER_FILE}
  COMMAND ${MAKENSIS} -V2 -NOCD ${CMAKE_BINARY_DIR}/Pelko.nsi
  DEPENDS ${CMAKE_BINARY_DIR}/Pelko.nsi Pelko pelko-cli zarvo-sim ${ICON_FILE} ${DISSECTOR}
  COMMENT "Making the Windows installer"
  VERBATIM)
add_custom_target(installer ALL DEPENDS ${INSTALLER_FILE})
