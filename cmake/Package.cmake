# The packages, made by CPack from the install rules (cmake/Install.cmake) under /usr:
#
#   cpack --config build/CPackConfig.cmake -G DEB    ovelsted-tools_VERSION_amd64.deb, and the
#                                                    debug information of its ELF files in
#                                                    ovelsted-tools-dbgsym_VERSION_amd64.ddeb
#   cpack --config build/CPackConfig.cmake -G RPM    ovelsted-tools-VERSION-1.x86_64.rpm, and
#                                                    ovelsted-tools-debuginfo-VERSION-1.x86_64.rpm
#                                                    (needs rpmbuild)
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
# Installed under /usr only, as a distribution's packages are (an RPM is otherwise made
# relocatable): the user unit names the installed addon-menus by its path, which a package
# installed elsewhere would leave wrong.
set(CPACK_PACKAGE_RELOCATABLE OFF)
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

set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_RELEASE ${KIT_RPM_RELEASE})
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RPM_PACKAGE_GROUP "Applications/File")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
file(WRITE ${CMAKE_BINARY_DIR}/rpm-changelog "${KIT_RPM_CHANGELOG}")
set(CPACK_RPM_CHANGELOG_FILE ${CMAKE_BINARY_DIR}/rpm-changelog)
# The folders that the system's own packages own.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/lib/.build-id /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE} /usr/share/applications
    /usr/share/icons /usr/share/icons/hicolor /usr/share/man /usr/share/man/man1
    /usr/share/metainfo /usr/share/systemd /usr/share/systemd/user)
foreach(size 16x16 32x32 48x48 64x64 128x128 256x256 scalable)
    list(APPEND CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /usr/share/icons/hicolor/${size}
         /usr/share/icons/hicolor/${size}/apps)
endforeach()
# In the spec: the packager is the maintainer. The kits are the package's own: it neither
# provides them to other packages nor asks for them. And rpmbuild makes its own debug package:
# it moves the debug information of the executable files to ovelsted-tools-debuginfo, under
# /usr/lib/debug/.build-id, and strips them. (CPack's debug package would also carry the
# sources, rewriting their paths in place, which works only from a source folder whose path is
# longer than the one they get in the package.)
string(REPLACE "." "[.]" kit_private_pattern "/usr/${KIT_PRIVATE_LIBDIR}/")
string(CONCAT CPACK_RPM_SPEC_MORE_DEFINE
    "%define packager ${KIT_MAINTAINER}\n"
    "%global __provides_exclude_from ^${kit_private_pattern}\n"
    "%global __requires_exclude ^libkits(_qt|_terminal)?[.]so\n"
    "%debug_package")
# Run on the tree to be packaged, and on the packages made of it.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageTree.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackagesMade.cmake)

include(CPack)
