# Hardening of everything built here, as distributions build their packages: a stack protector
# on functions with arrays or addresses of locals, probes for large stack frames, checked
# memory and string functions, programs as position-independent executables, and relocations
# made read-only once resolved, all of them at start-up (full RELRO with immediate binding).
# On the add-on path none of these costs measurably (docs/install.md gives the figures), so the
# default build has them all and a package is the build as it is.
include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)

add_compile_options(-fstack-protector-strong -fstack-clash-protection
                    $<$<COMPILE_LANGUAGE:C,CXX>:-Werror=format-security>)
# The checked functions need the optimizer's knowledge of buffer sizes, and they stand in the
# way of the sanitizers' own checks of the same calls.
# KIT_FORTIFIED is 1 in the builds that have them, 0 in the others.
if(SANITIZE OR KIT_FUZZ)
    set(KIT_FORTIFIED 0)
else()
    set(KIT_FORTIFIED "$<NOT:$<CONFIG:Debug>>")
endif()
add_compile_definitions($<${KIT_FORTIFIED}:_FORTIFY_SOURCE=2>)
add_link_options(-Wl,-z,relro -Wl,-z,now)
