# Run by CPack on the installed tree it is about to package (CPACK_PRE_BUILD_SCRIPTS).
#
# Systems of RPM packages keep shared libraries executable, and rpmbuild moves the debug
# information of executable files only; Debian's keep them not executable, as the install rules
# leave them.
if(CPACK_GENERATOR STREQUAL "RPM")
    file(GLOB_RECURSE libraries "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.so")
    foreach(library ${libraries})
        file(CHMOD ${library} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                          GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endforeach()
endif()
