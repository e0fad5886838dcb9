target_sources(kit_layout PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Layout.cpp
)
