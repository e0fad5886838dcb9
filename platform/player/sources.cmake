target_sources(kit_player PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Player.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Script.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ThreadStage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Transcript.cpp
)
