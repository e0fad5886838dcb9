# The documents that packages carry: the project's history and its licence.
#
# The history is one file in the Debian changelog format, packaging/changelog. Every install
# carries it as it is; the RPM's %changelog and the releases of the AppStream data are made
# from it, and its newest entry must name the project's version.
#
# The RPM's release of the project's version: 1, and one more for each RPM of the same version
# that packs it anew.
set(KIT_RPM_RELEASE 1)

# kit_read_changelog(FILE): sets, in the caller's scope,
#   KIT_RELEASES_XML   one AppStream <release> element per entry, newest first
#   KIT_RPM_CHANGELOG  the entries in the form of an RPM %changelog, each for the release
#                      KIT_RPM_RELEASE of its version
function(kit_read_changelog file)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    file(READ ${file} text)
    # Semicolons would split the lines of a CMake list: they are kept out until the end.
    string(REPLACE ";" "<semicolon>" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    set(releases "")
    set(rpm "")
    set(newest "")
    set(version "")
    set(body "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^[a-z0-9][a-z0-9.+-]* \\(([^)]+)\\) ")
            set(version ${CMAKE_MATCH_1})
            set(body "")
            if(newest STREQUAL "")
                set(newest ${version})
            endif()
        elseif(line MATCHES "^  \\* (.*)$")
            string(APPEND body "- ${CMAKE_MATCH_1}\n")
        elseif(line MATCHES "^    (.*)$")
            string(APPEND body "  ${CMAKE_MATCH_1}\n")
        elseif(line MATCHES "^ -- (.+)  ([A-Z][a-z][a-z]), ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
            set(who ${CMAKE_MATCH_1})
            set(weekday ${CMAKE_MATCH_2})
            set(day ${CMAKE_MATCH_3})
            set(month ${CMAKE_MATCH_4})
            set(year ${CMAKE_MATCH_5})
            list(FIND months ${month} index)
            if(version STREQUAL "" OR index LESS 0)
                message(FATAL_ERROR "${file}: cannot read the entry signed '${line}'")
            endif()
            math(EXPR number "${index} + 1" OUTPUT_FORMAT DECIMAL)
            string(LENGTH "${day}" length)
            if(length LESS 2)
                set(day 0${day})
            endif()
            if(number LESS 10)
                set(number 0${number})
            endif()
            string(APPEND releases "    <release version=\"${version}\" date=\"${year}-${number}-${day}\"/>\n")
            string(APPEND rpm
                   "* ${weekday} ${month} ${day} ${year} ${who} - ${version}-${KIT_RPM_RELEASE}\n"
                   "${body}\n")
            set(version "")
        endif()
    endforeach()
    if(NOT newest STREQUAL PROJECT_VERSION)
        message(FATAL_ERROR "${file}: its newest entry is version '${newest}', the project's "
                            "version is ${PROJECT_VERSION}: add an entry for it")
    endif()
    string(REPLACE "<semicolon>" ";" releases "${releases}")
    string(REPLACE "<semicolon>" ";" rpm "${rpm}")
    set(KIT_RELEASES_XML "${releases}" PARENT_SCOPE)
    set(KIT_RPM_CHANGELOG "${rpm}" PARENT_SCOPE)
endfunction()

# kit_write_copyright(TEMPLATE OUTPUT): the machine-readable copyright file (the Debian format)
# that packages carry, with the holder and the text of the licence taken from LICENSE.
function(kit_write_copyright template output)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
    file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
    if(NOT licence MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.+)$")
        message(FATAL_ERROR "LICENSE: no line 'Copyright (c) HOLDER' followed by the licence")
    endif()
    set(KIT_COPYRIGHT ${CMAKE_MATCH_1})
    # The text as a field of the format: each line indented, an empty one written as " .".
    string(STRIP "${CMAKE_MATCH_2}" text)
    string(REPLACE "\n\n" "\n.\n" text "${text}")
    string(REPLACE "\n" "\n " text "${text}")
    set(KIT_LICENSE_TEXT " ${text}")
    configure_file(${template} ${output} @ONLY)
endfunction()
