target_sources(kit_model PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Naming.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Pictures.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Screen.cpp
)
