target_sources(kit_display PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Backends.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CellText.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Display.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Fallback.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ModuleDisplay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QtLoader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TerminalLoader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ThreadedDisplay.cpp
)
