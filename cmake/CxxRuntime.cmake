# The C++ runtime travels in the kits' library. Loading the system's shared C++ library costs a
# program more than anything else it does on the add-on path: the dynamic loader looks up some
# 3,000 symbols for that library before main, where the kits' library binds its copy of
# them as it is linked (-Bsymbolic). So libkits.so holds the whole static libstdc++ and exports
# it, and whatever links the kits takes its C++ runtime from there and loads no other: one
# runtime per process. A library that needs the system's own (Qt) still loads it, but the kits'
# library came first, so every symbol of the runtime that it and the system's library both
# define is found in the kits for Qt as well: exceptions, allocation and streams stay one.
#
# What must stay replaceable stays so (kits.dynamic): the allocation functions, which a program
# or a sanitizer may replace, and the calls the sanitizers intercept. Data of the kits is reached
# only through the global offset table: programs that link the kits are compiled as
# position-independent code (-fPIC, not -fPIE), so that none keeps a copy of the kits' data (a
# copy relocation), which code bound inside the kits would never see, and the linker refuses
# one (-z nocopyreloc). The unwinder (libgcc's) is linked statically as well, in the kits and
# in what links them.
#
# KIT_CXX_RUNTIME_IN_KITS=OFF, or a compiler without a static libstdc++, leaves the runtime to
# the system; so does the thread checker's build. The checker sees an atomic operation only in
# code it compiled: with the shared runtime, the library's templates (a shared pointer's count,
# say) are compiled into the kits' own code, but linked whole from the static library they come
# from its archive, not instrumented, and every shared pointer handed between threads looks
# unordered to it (35 of 473 tests reported races in the archive's _Sp_counted_base::_M_release).
if(SANITIZE MATCHES "thread")
    set(kit_runtime_default OFF)
else()
    set(kit_runtime_default ON)
endif()
option(KIT_CXX_RUNTIME_IN_KITS "Link the C++ runtime into the kits' library" ${kit_runtime_default})

if(KIT_CXX_RUNTIME_IN_KITS)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.a
                    OUTPUT_VARIABLE KIT_STATIC_LIBSTDCXX OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${KIT_STATIC_LIBSTDCXX}" OR NOT EXISTS "${KIT_STATIC_LIBSTDCXX}")
        message(STATUS "No static libstdc++ (${KIT_STATIC_LIBSTDCXX}): the kits load the "
                       "system's C++ runtime")
        set(KIT_CXX_RUNTIME_IN_KITS OFF)
    endif()
endif()

if(KIT_CXX_RUNTIME_IN_KITS)
    # Programs refer to data of other objects through the global offset table.
    set(CMAKE_C_COMPILE_OPTIONS_PIE ${CMAKE_C_COMPILE_OPTIONS_PIC})
    set(CMAKE_CXX_COMPILE_OPTIONS_PIE ${CMAKE_CXX_COMPILE_OPTIONS_PIC})
endif()

# Relative relocations packed into a table of bits (DT_RELR, which the C library's loader reads
# since 2.36) where the linker can: the runtime's thousands of them in a few hundred bytes
# instead of a hundred kilobytes that every start reads.
include(CheckLinkerFlag)
check_linker_flag(CXX "LINKER:-z,pack-relative-relocs" KIT_HAVE_PACKED_RELOCATIONS)

# kit_pack_relocations(TARGET...): the targets' relative relocations packed, where that can be.
function(kit_pack_relocations)
    if(KIT_HAVE_PACKED_RELOCATIONS)
        foreach(target ${ARGN})
            target_link_options(${target} PRIVATE LINKER:-z,pack-relative-relocs)
        endforeach()
    endif()
endfunction()

# kit_carry_cxx_runtime(TARGET): TARGET (the kits' library) holds the C++ runtime, and what links
# it takes the runtime from it.
function(kit_carry_cxx_runtime target)
    if(NOT KIT_CXX_RUNTIME_IN_KITS)
        target_link_options(${target} PRIVATE LINKER:-Bsymbolic-functions)
        return()
    endif()
    target_link_options(${target} PRIVATE
        -static-libstdc++ -static-libgcc
        LINKER:--whole-archive ${KIT_STATIC_LIBSTDCXX} LINKER:--no-whole-archive
        LINKER:-Bsymbolic LINKER:--dynamic-list=${CMAKE_CURRENT_FUNCTION_LIST_DIR}/kits.dynamic
        LINKER:--as-needed)
    kit_pack_relocations(${target})
    # The system's C++ library is not needed where the kits are: --as-needed leaves it out.
    target_link_options(${target} INTERFACE
        LINKER:--as-needed -static-libgcc
        $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:LINKER:-z,nocopyreloc>)
    # Nor is libm, whose loading costs a program of the kits some 0.1 ms at start (a sixth of a
    # bare shell's start). The runtime takes three calls from it: the two of the rounding mode
    # are the kits' own (RuntimeRounding.c, x86-64), and frexpl, which the C library has as
    # well, is taken from there: the C library is named to the linker after the kits and before
    # the compiler's -lm, wherever the kits are linked (as a linker option: the compiler moves a
    # -lc of its own command line behind its -lm). What needs more of libm links it as before.
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
        target_sources(${target} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/RuntimeRounding.c)
        target_link_libraries(${target} PUBLIC -Wl,-lc)
    endif()
endfunction()
