# Run by CPack on the packages it has made, before it copies them out (CPACK_POST_BUILD_SCRIPTS).
#
# The Debian debug package is made as Debian's own tools make one: CPack (3.25) lists its files
# in md5sums by their paths in CPack's work folder instead of their paths in the package,
# leaves the debug files executable (and its folders as the umask made them), and gives the
# package no documents. Here its md5sums are written again from the files themselves, its
# files and folders get the modes of a package (0644 and 0755), and its document folder is a
# link to the main package's, which it depends on, as debhelper links it.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()
find_program(kit_dpkg_deb dpkg-deb)
find_program(kit_md5sum md5sum)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT package MATCHES "/([^/_]+)-dbgsym_[^/]*[.]ddeb$")
        continue()
    endif()
    set(name ${CMAKE_MATCH_1})
    if(NOT kit_dpkg_deb OR NOT kit_md5sum)
        message(WARNING "${package}: dpkg-deb or md5sum is missing: its md5sums name the files "
                        "by their paths in CPack's work folder")
        continue()
    endif()
    set(tree ${package}.tree)
    file(REMOVE_RECURSE ${tree})
    execute_process(COMMAND ${kit_dpkg_deb} --raw-extract ${package} ${tree}
                    COMMAND_ERROR_IS_FATAL ANY)
    file(MAKE_DIRECTORY ${tree}/usr/share/doc)
    file(GLOB_RECURSE debug_files LIST_DIRECTORIES false RELATIVE ${tree} ${tree}/usr/*)
    list(SORT debug_files)
    execute_process(COMMAND ${kit_md5sum} ${debug_files} WORKING_DIRECTORY ${tree}
                    OUTPUT_FILE ${tree}/DEBIAN/md5sums COMMAND_ERROR_IS_FATAL ANY)
    file(CREATE_LINK ${name} ${tree}/usr/share/doc/${name}-dbgsym SYMBOLIC)
    # The modes as Debian's tools give them, whatever the umask of the build (an ordinary
    # user's 002 made the folders group-writable).
    file(GLOB_RECURSE folders LIST_DIRECTORIES true ${tree}/usr/*)
    list(FILTER folders EXCLUDE REGEX "[.]debug$|/doc/${name}-dbgsym$")
    foreach(folder IN ITEMS ${tree}/usr LISTS folders)
        file(CHMOD ${folder} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                         GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endforeach()
    foreach(debug_file IN LISTS debug_files)
        file(CHMOD ${tree}/${debug_file} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endforeach()
    execute_process(COMMAND ${kit_dpkg_deb} --root-owner-group -Zgzip --build ${tree} ${package}
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE ${tree})
endforeach()
