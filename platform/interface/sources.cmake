target_sources(kit_interface PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Alert.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Controls.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Input.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Menus.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SharedText.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PictureAccess.cpp
    ${CMAKE_CURRENT_LIST_DIR}/View.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ColorMap.cpp
)
