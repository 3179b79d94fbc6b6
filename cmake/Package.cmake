# The Debian package (`./run package`, or `cpack` in the build folder): the two
# programs, the service unit, the man page and the example configuration. The
# libraries it needs are found by dpkg-shlibdeps from the programs themselves, so a
# module that links another library adds its package without a change here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnhof)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Skarnvik")
set(CPACK_PACKAGE_CONTACT "Tarnhof developers <tarnhof@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "home controller for the BM8036 relay and thermostat controller")
# Debian wraps the long description itself only on display: lines of their own.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Tarnhof polls a BM8036 controller over a serial port, keeps an hourly history,"
  "writes an HTML status page with charts, publishes it by FTP and takes remote"
  "commands from a command file on the web server. It runs with a window or, as a"
  "systemd service, without one. The controller simulator bm8036-sim is included"
  "for trying it without the device.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# adduser: the maintainer scripts make the service's user.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/debian/postinst
    ${PROJECT_SOURCE_DIR}/packaging/debian/prerm
    ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
