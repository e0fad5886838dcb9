# Preprocesses one file that includes HEADER with the include directories INCLUDES; fails the
# test when the header is found and it must not be, or the other way round.
file(MAKE_DIRECTORY ${WORK})
set(flags "")
foreach(dir ${INCLUDES})
    list(APPEND flags "-I${dir}")
endforeach()

function(reach header expected)
    file(WRITE ${WORK}/probe.cpp "#include \"${header}\"\n")
    execute_process(COMMAND ${COMPILER} -std=c++20 -E ${flags} ${WORK}/probe.cpp
                    OUTPUT_QUIET ERROR_VARIABLE error RESULT_VARIABLE result)
    if(expected AND NOT result EQUAL 0)
        message(FATAL_ERROR "the public header ${header} is not found:\n${error}")
    endif()
    if(NOT expected AND result EQUAL 0)
        message(FATAL_ERROR "${header}, which only the platform layer may use, is in reach")
    endif()
endfunction()

foreach(header Window.h Looper.h String.h MWindow.h)
    reach(${header} TRUE)
endforeach()
file(GLOB_RECURSE hidden RELATIVE ${PLATFORM}
     ${PLATFORM}/*/private/*.h ${PLATFORM}/display/*.h ${PLATFORM}/model/*.h
     ${PLATFORM}/backends/*.h)
list(LENGTH hidden count)
if(count LESS 10)
    message(FATAL_ERROR "only ${count} headers of the layer found under ${PLATFORM}")
endif()
foreach(path ${hidden})
    get_filename_component(header ${path} NAME)
    reach(${header} FALSE)
endforeach()
