target_sources(kit_support PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/String.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ErrnoStatus.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DataIO.cpp
)
