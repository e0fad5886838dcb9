target_sources(kit_kernel PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Threads.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Shell.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShellStart.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Images.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ElfFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Resources.cpp
)
