# The packages, made by CPack from the install rules (cmake/Install.cmake) under /usr:
#
#   cpack --config build/CPackConfig.cmake -G DEB    ovelsted-tools_VERSION_amd64.deb, and the
#                                                    debug information of its ELF files in
#                                                    ovelsted-tools-dbgsym_VERSION_amd64.ddeb
#   cpack --config build/CPackConfig.cmake -G RPM    ovelsted-tools-VERSION-1.x86_64.rpm, and
#                                                    ovelsted-tools-debuginfo-VERSION-1.x86_64.rpm
#
# The ELF files are stripped in the packages; their debug information goes to the debug
# packages, under /usr/lib/debug/.build-id/, where debuggers look for it by build-id.
# docs/install.md says how each is checked.
set(CPACK_PACKAGE_NAME ${KIT_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${KIT_MAINTAINER}")
set(CPACK_PACKAGE_VENDOR "Ovelsted developers")
set(CPACK_PACKAGE_HOMEPAGE_URL "${KIT_HOMEPAGE_URL}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Run shell command lines of your own on the files selected in a file manager")
# Lines of at most 80 columns; an empty line starts a paragraph.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Kestrune keeps any number of named shell command lines and offers them in a\n"
    "menu; Solvane keeps one command line on its own file, so that copies of it\n"
    "under other names are single-command tools. A command line may hold\n"
    "placeholders for the names and paths of the selected files and for their\n"
    "folder, each replaced by a shell-quoted value before the line runs.\n"
    "\n"
    "addon-menus puts both into the context menus of Thunar, Nemo, Nautilus,\n"
    "Dolphin, Caja and pcmanfm-qt; windows, menus and alerts appear on the\n"
    "desktop or on the terminal.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
# CPack strips the files itself when it moves their debug information to the debug package.
set(CPACK_STRIP_FILES OFF)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/platform)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)

include(CPack)
