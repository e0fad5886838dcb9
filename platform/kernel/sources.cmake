target_sources(kits PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Threads.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Shell.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Images.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Resources.cpp
)
