target_sources(kits PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Script.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScriptedDisplay.cpp
)
target_include_directories(kits PRIVATE ${CMAKE_CURRENT_LIST_DIR})
