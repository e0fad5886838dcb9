target_sources(kit_model PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Pictures.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Player.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Screen.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Script.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Transcript.cpp
)
