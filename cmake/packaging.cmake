# The Debian package: `cpack -G DEB` in the build folder makes norteka_<version>_<arch>.deb,
# installing into /usr.  The library dependencies come from dpkg-shlibdeps (dpkg-dev); the
# program also needs the Japanese and Arial-compatible faces it names, and xdg-open.
set(CPACK_PACKAGE_NAME norteka)
set(CPACK_PACKAGE_VENDOR "norteka developers")
set(CPACK_PACKAGE_CONTACT "norteka developers <norteka@norteka.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "notebook for web account credentials (Japanese UI)")
set(CPACK_PACKAGE_DESCRIPTION
    "A small single-user notebook for up to 30 web accounts: name, login ID, password,
web address and notes, saved to Shift-JIS text files. A start-up password, kept as a
salted PBKDF2 verifier, guards the main window. The user interface is Japanese.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Everything but the component "keyfile": each user of the packaged program gets a folder
# of their own for the key file.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/")

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic, fonts-liberation2, xdg-utils")
# Native Wayland windows and Qt's own Japanese texts in the file dialogs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, qt6-translations-l10n")

include(CPack)
