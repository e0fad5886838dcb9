target_sources(kit_storage PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Directory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Entry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/File.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FileReplacement.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FindDirectory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Node.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Path.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Statable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Trash.cpp
)
