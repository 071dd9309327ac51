# The documentation and the Debian package.
#
# Every install gets the manual page, in English and in Japanese (share/man/ja/man1, which
# `man -L ja norteka` and a Japanese locale show).  The package's own documentation, in the
# folder Debian keeps it in (<prefix>/share/doc/norteka: the read-me, the copyright file and
# the packaging changelog) and its note to Debian's package check, is the component "debian",
# which only the package installs; a portable install keeps the read-me beside the executable
# instead.
include(GNUInstallDirs)
find_program(NORTEKA_GZIP gzip REQUIRED)
set(NORTEKA_DOC_BUILD_DIR ${CMAKE_BINARY_DIR}/doc)
set(manual_page ${NORTEKA_DOC_BUILD_DIR}/norteka.1.gz)
set(japanese_manual_page ${NORTEKA_DOC_BUILD_DIR}/ja/norteka.1.gz)
set(debian_changelog ${NORTEKA_DOC_BUILD_DIR}/changelog.Debian.gz)
# Compressed as Debian compresses: best compression, no name or time stamp in the header.
foreach(pair "norteka.1;${manual_page}" "norteka.ja.1;${japanese_manual_page}"
             "changelog;${debian_changelog}")
    list(GET pair 0 source)
    list(GET pair 1 compressed)
    get_filename_component(folder ${compressed} DIRECTORY)
    add_custom_command(OUTPUT ${compressed}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        COMMAND ${CMAKE_COMMAND} -DGZIP=${NORTEKA_GZIP}
                -DINPUT=${PROJECT_SOURCE_DIR}/packaging/${source} -DOUTPUT=${compressed}
                -P ${PROJECT_SOURCE_DIR}/cmake/compress.cmake
        DEPENDS ${PROJECT_SOURCE_DIR}/packaging/${source} ${PROJECT_SOURCE_DIR}/cmake/compress.cmake
        VERBATIM)
endforeach()
add_custom_target(norteka_docs ALL DEPENDS ${manual_page} ${japanese_manual_page}
                                           ${debian_changelog})

install(FILES ${manual_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${japanese_manual_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/ja/man1)
install(FILES ${PROJECT_SOURCE_DIR}/resources/Readme.txt ${PROJECT_SOURCE_DIR}/packaging/copyright
              ${debian_changelog}
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME norteka
        COMPONENT debian EXCLUDE_FROM_ALL)

# The package: `cpack -G DEB` in the build folder makes norteka_<version>-<revision>_<arch>.deb,
# installing into /usr.  The library dependencies come from dpkg-shlibdeps (dpkg-dev); the
# program also needs the Japanese and Arial-compatible faces it names, xdg-open, and OpenSSL's
# libcrypto, which it loads itself on first use, out of dpkg-shlibdeps' sight (Debian 12's
# libssl3; all the functions it takes from it are of OpenSSL 3.0.0), and so libcsv for CSV
# and zlib, libargon2 and libsodium for KeePass databases (the versions their symbols files
# give the functions taken).
set(CPACK_PACKAGE_NAME norteka)
set(CPACK_PACKAGE_VENDOR "norteka developers")
set(CPACK_PACKAGE_CONTACT "norteka developers <norteka@norteka.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "notebook for web account credentials (Japanese UI)")
set(CPACK_PACKAGE_DESCRIPTION
    "A small single-user notebook for up to 30 web accounts: name, login ID,
password, web address and notes, saved to Shift-JIS text files. A start-up
password, kept as a salted PBKDF2 verifier, guards the main window. The user
interface is Japanese.")
# The packaging revision is the one of the changelog's latest entry, whose upstream version
# must be the project's.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog latest_entry LIMIT_COUNT 1)
if(NOT latest_entry MATCHES "^norteka \\(([^-)]+)-([^-)]+)\\) ")
    message(FATAL_ERROR "packaging/changelog: no entry 'norteka (VERSION-REVISION)' on top")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "packaging/changelog: its latest entry is version ${CMAKE_MATCH_1}, "
                        "the project is ${PROJECT_VERSION}")
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CMAKE_MATCH_2})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The default component and "debian"; not "portable": the read-me goes with the
# documentation, and each user of the packaged program gets a folder of their own for the
# key file.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/"
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};debian;/")

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libssl3 (>= 3.0.0), libcsv3 (>= 3.0.3), zlib1g (>= 1:1.2.0), libargon2-1 (>= 0~20171227), \
libsodium23 (>= 0.6.0), fonts-ipafont-gothic, fonts-liberation2, xdg-utils")
# Native Wayland windows and Qt's own Japanese texts in the file dialogs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, qt6-translations-l10n")

include(CPack)
