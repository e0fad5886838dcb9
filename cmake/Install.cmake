# Installing to a prefix (cmake --install BUILD --prefix P) and the packages (cmake/Package.cmake),
# all from the same rules; docs/install.md describes the layout.
#
#   P/bin/                             Kestrune, Solvane, run-addon, addon-menus
#   P/lib/TRIPLET/ovelsted-tools/      the kits (libkits.so) and the desktop and terminal back
#                                      ends (libkits_qt.so, libkits_terminal.so);
#                                      KIT_PRIVATE_LIBDIR, lib64/ovelsted-tools on some systems
#   P/share/applications/              a desktop entry for each program
#   P/share/metainfo/                  their AppStream data
#   P/share/icons/hicolor/             the programs' icons, made from their icon resources
#   P/share/man/man1/                  a manual page for every program
#   P/share/doc/ovelsted-tools/        copyright and changelog.gz
#   P/share/ovelsted-tools/snippets/   key bindings for lf, ranger, nnn and mc
#   P/share/systemd/user/addon-menus.service  runs addon-menus --watch for the user
#
# The resource tools are the build's own: installing stamps the images with the build's
# kit-resources, and nothing in the installed tree runs them.
set(KIT_RUNPATH_FROM_BIN "\$ORIGIN/${KIT_LIB_FROM_BIN}")
# The folders that installing makes get the modes a package wants, whatever the umask of the
# user who installs (an ordinary user's usual 002 made them group-writable).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Run paths. From the build tree the installed programs find the kits in the kits' build
# folder; installing writes the installed run path, relative to the program, over the same
# bytes of the file, so the build's run path is made at least as long. It is lengthened with
# trailing slashes, which the loader drops: it stays one absolute folder, searched once.
# (Lengthened with separators it would hold empty entries, which the loader takes for the
# current directory, and so look for the C and C++ libraries in whatever folder the program
# was started from.) Ending in a slash it also shares no bytes with a symbol name in the string
# table, which the rewrite could spoil. The installed run path names no absolute folder: the
# tree works wherever it is moved, and copies of the images in the add-ons folder find the
# kits through the link that addon-menus keeps beside it (docs/images.md).
get_target_property(kit_kits_build_dir kits BINARY_DIR)
string(LENGTH "${KIT_RUNPATH_FROM_BIN}" kit_runpath_length)

# kit_install_runpath(TARGET): TARGET runs from the build tree with the kits' build folder as
# its run path; the installed file in bin/ gets KIT_RUNPATH_FROM_BIN. Called after TARGET's
# install rule.
function(kit_install_runpath target)
    set(build_runpath "${kit_kits_build_dir}/")
    string(LENGTH "${build_runpath}" build_length)
    if(build_length LESS kit_runpath_length)
        math(EXPR missing "${kit_runpath_length} - ${build_length}")
        string(REPEAT "/" ${missing} slashes)
        string(APPEND build_runpath "${slashes}")
    endif()
    set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON
                                               INSTALL_RPATH "${build_runpath}")
    install(CODE "
        file(RPATH_CHANGE
             FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>\"
             OLD_RPATH \"${build_runpath}\" NEW_RPATH \"${KIT_RUNPATH_FROM_BIN}\")")
endfunction()

set(kit_tools run-addon addon-menus)
set(kit_images Kestrune Solvane)
install(TARGETS ${kit_tools} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ${kit_images} LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR}
        PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                    WORLD_READ WORLD_EXECUTE)
install(TARGETS kits LIBRARY DESTINATION ${KIT_PRIVATE_LIBDIR})
if(TARGET kits_qt)
    install(TARGETS kits_qt LIBRARY DESTINATION ${KIT_PRIVATE_LIBDIR})
endif()
if(TARGET kits_terminal)
    install(TARGETS kits_terminal LIBRARY DESTINATION ${KIT_PRIVATE_LIBDIR})
endif()
# The user unit names the installed addon-menus, wherever the tree is installed: it is written
# when installing, with the prefix of that install, and installed as any file is (its modes, and
# its folders', are a package's, not the umask's). Installs to other places at the same time
# write files of their own.
install(CODE "
    file(READ \"${PROJECT_SOURCE_DIR}/filemanager/menus/addon-menus.service.in\" unit)
    string(REPLACE \"@BINDIR@\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\" unit \"\${unit}\")
    string(MD5 place \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    set(written \"${CMAKE_BINARY_DIR}/addon-menus-\${place}.service\")
    file(WRITE \"\${written}\" \"\${unit}\")
    file(INSTALL \"\${written}\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/systemd/user\"
         RENAME addon-menus.service FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)")
# The permissions are set here, not taken from the checkout: a clone made with a umask of 002
# (an ordinary user's usual one) holds group-writable files.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/snippets/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/${KIT_PACKAGE_NAME}/snippets
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                              WORLD_READ WORLD_EXECUTE
        PATTERN nnn/* PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)

foreach(program ${kit_tools} ${kit_images})
    kit_install_runpath(${program})
endforeach()

# The installed images are new files, so the attributes are stamped on them again.
foreach(image ${kit_images})
    install(CODE "
        set(kit_file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${image}\")
        execute_process(COMMAND \"$<TARGET_FILE:kit-resources>\" --stamp \"\${kit_file}\"
                        RESULT_VARIABLE kit_failed)
        if(kit_failed)
            message(WARNING \"\${kit_file}: the file system keeps no attributes; the image \"
                            \"answers its signature from its resources all the same\")
        endif()")
endforeach()

# Icons: PNGs at the sizes of the hicolor theme, each pixel of the icon a square block, and a
# scalable picture.
set(kit_icon_sizes 16 32 48 64 128 256)
set(kit_icon_dir ${CMAKE_BINARY_DIR}/icons)
set(kit_icon_files)
foreach(image ${kit_images})
    set(name Ovelsted-${image})
    foreach(size ${kit_icon_sizes} scalable)
        if(size STREQUAL "scalable")
            set(file ${kit_icon_dir}/scalable/${name}.svg)
            set(folder scalable)
        else()
            set(file ${kit_icon_dir}/${size}x${size}/${name}.png)
            set(folder ${size}x${size})
        endif()
        add_custom_command(OUTPUT ${file}
                           COMMAND ${CMAKE_COMMAND} -E make_directory ${kit_icon_dir}/${folder}
                           COMMAND kit-resources --icon $<TARGET_FILE:${image}> ${size} ${file}
                           DEPENDS ${image} kit-resources
                           COMMENT "Icon ${folder} of ${image}"
                           VERBATIM)
        list(APPEND kit_icon_files ${file})
        install(FILES ${file}
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${folder}/apps)
    endforeach()
endforeach()
add_custom_target(kit_icons ALL DEPENDS ${kit_icon_files})

install(FILES ${PROJECT_SOURCE_DIR}/resources/Ovelsted-Kestrune.desktop
              ${PROJECT_SOURCE_DIR}/resources/Ovelsted-Solvane.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The desktop entries' AppStream data, for software centres. A component's id is the web
# site's host reversed, then the program (example.ovelsted.kestrune for ovelsted.example); its
# screenshots are those of docs/screenshots, published under the web site's screenshots/, and
# its releases those of the project's history.
include(PackageDocs)
kit_read_changelog(${PROJECT_SOURCE_DIR}/packaging/changelog)
string(REGEX REPLACE "/+$" "" kit_site "${KIT_HOMEPAGE_URL}")
if(NOT kit_site MATCHES "^https?://([A-Za-z0-9.-]+)$")
    message(FATAL_ERROR "KIT_HOMEPAGE_URL '${KIT_HOMEPAGE_URL}' is no web site such as "
                        "https://example.org")
endif()
string(TOLOWER "${CMAKE_MATCH_1}" kit_host)
string(REPLACE "." ";" kit_labels "${kit_host}")
list(REVERSE kit_labels)
list(JOIN kit_labels "." KIT_APPSTREAM_PREFIX)
set(KIT_SCREENSHOTS_URL "${kit_site}/screenshots")
foreach(image ${kit_images})
    string(TOLOWER ${image} program)
    set(metainfo ${CMAKE_BINARY_DIR}/metainfo/${KIT_APPSTREAM_PREFIX}.${program}.metainfo.xml)
    configure_file(${PROJECT_SOURCE_DIR}/resources/Ovelsted-${image}.metainfo.xml.in ${metainfo}
                   @ONLY)
    install(FILES ${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endforeach()

# Manual pages, compressed as the manual reader and Debian expect them.
set(kit_man_pages)
foreach(page Kestrune Solvane run-addon addon-menus)
    set(source ${PROJECT_SOURCE_DIR}/docs/man/${page}.1)
    set(compressed ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
    add_custom_command(OUTPUT ${compressed}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                       COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${source} ${compressed}
                       DEPENDS ${source}
                       VERBATIM)
    list(APPEND kit_man_pages ${compressed})
endforeach()
add_custom_target(kit_man_pages ALL DEPENDS ${kit_man_pages})
install(FILES ${kit_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The package's documents, where Debian and Fedora look for them: the licence as a
# machine-readable copyright file and the history, compressed.
set(kit_doc_dir ${CMAKE_BINARY_DIR}/doc)
kit_write_copyright(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${kit_doc_dir}/copyright)
add_custom_command(OUTPUT ${kit_doc_dir}/changelog.gz
                   COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${PROJECT_SOURCE_DIR}/packaging/changelog
                           ${kit_doc_dir}/changelog.gz
                   DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
                   VERBATIM)
add_custom_target(kit_changelog ALL DEPENDS ${kit_doc_dir}/changelog.gz)
install(FILES ${kit_doc_dir}/copyright ${kit_doc_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${KIT_PACKAGE_NAME})
