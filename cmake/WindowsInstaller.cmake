# What Windows users install, next to the build's programs: Pelko-<version>-setup.exe (NSIS),
# Pelko-<version>-x64.msi (wixl, for managed desks) and Pelko-<version>-x64-portable.zip
# (nothing to install).
set(PELKO_EXE $<TARGET_FILE:Pelko>)
set(CLI_EXE $<TARGET_FILE:pelko-cli>)
set(SIM_EXE $<TARGET_FILE:zarvo-sim>)
set(DISSECTOR ${CMAKE_SOURCE_DIR}/tools/wireshark/zarvo.lua)
set(ICON_FILE ${PELKO_ICON_FILE})

set(PORTABLE_FILE ${CMAKE_BINARY_DIR}/Pelko-${PROJECT_VERSION}-x64-portable.zip)
set(portable ${CMAKE_BINARY_DIR}/portable/Pelko-${PROJECT_VERSION})
add_custom_command(
  OUTPUT ${PORTABLE_FILE}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/portable
  COMMAND ${CMAKE_COMMAND} -E make_directory ${portable}
  COMMAND ${CMAKE_COMMAND} -E copy ${PELKO_EXE} ${CLI_EXE} ${SIM_EXE} ${DISSECTOR} ${portable}
  COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/portable
          ${CMAKE_COMMAND} -E tar cf ${PORTABLE_FILE} --format=zip Pelko-${PROJECT_VERSION}
  DEPENDS Pelko pelko-cli zarvo-sim ${DISSECTOR}
  COMMENT "Making the portable zip"
  VERBATIM)
add_custom_target(portable ALL DEPENDS ${PORTABLE_FILE})

find_program(WIXL wixl)
if(WIXL)
  set(MSI_FILE ${CMAKE_BINARY_DIR}/Pelko-${PROJECT_VERSION}-x64.msi)
  file(RELATIVE_PATH STAGED ${CMAKE_BINARY_DIR} ${portable})
  file(RELATIVE_PATH STAGED_ICON ${CMAKE_BINARY_DIR} ${ICON_FILE})
  configure_file(${CMAKE_SOURCE_DIR}/data/windows/Pelko.wxs.in ${CMAKE_BINARY_DIR}/Pelko.wxs @ONLY)
  add_custom_command(
    OUTPUT ${MSI_FILE}
    COMMAND ${WIXL} --arch x64 --output ${MSI_FILE} Pelko.wxs
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DEPENDS ${CMAKE_BINARY_DIR}/Pelko.wxs ${PORTABLE_FILE} ${ICON_FILE}
    COMMENT "Making the MSI package"
    VERBATIM)
  add_custom_target(msi ALL DEPENDS ${MSI_FILE})
else()
  message(STATUS "wixl not found (Debian package wixl): no MSI package")
endif()

find_program(MAKENSIS makensis)
if(NOT MAKENSIS)
  message(STATUS "makensis not found: no Windows installer")
  return()
endif()

set(INSTALLER_FILE ${CMAKE_BINARY_DIR}/Pelko-${PROJECT_VERSION}-setup.exe)
configure_file(${CMAKE_SOURCE_DIR}/data/windows/Pelko.nsi.in ${CMAKE_BINARY_DIR}/Pelko.nsi.in @ONLY)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/Pelko.nsi INPUT ${CMAKE_BINARY_DIR}/Pelko.nsi.in)

add_custom_command(
  OUTPUT ${INSTALLER_FILE}
  COMMAND ${MAKENSIS} -V2 -NOCD ${CMAKE_BINARY_DIR}/Pelko.nsi
  DEPENDS ${CMAKE_BINARY_DIR}/Pelko.nsi Pelko pelko-cli zarvo-sim ${ICON_FILE} ${DISSECTOR}
  COMMENT "Making the Windows installer"
  VERBATIM)
add_custom_target(installer ALL DEPENDS ${INSTALLER_FILE})
