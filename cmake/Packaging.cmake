# The Debian package: cpack in a build configured with CMAKE_INSTALL_PREFIX=/usr makes
# pelko_VERSION_ARCH.deb, its dependencies read from the programs (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelko)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(PELKO_MAINTAINER "Pelko developers <developers@pelko.invalid>" CACHE STRING
    "The package's maintainer")
set(CPACK_PACKAGE_CONTACT "${PELKO_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "datagram terminal for Zarvo devices")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Pelko finds the Zarvo devices on the local network with a
broadcast probe, lets you pick one as the remote end, sends it one line of text
at a time over UDP (backslash escapes become control bytes), and shows every
datagram that arrives on a local port in a scrolling log.

The package also holds pelko-cli, the terminal's jobs for scripts (discover,
send, listen), zarvo-sim, a simulator of Zarvo devices, and a dissector of both
Zarvo protocols for Wireshark.")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
