target_sources(kit_app PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Application.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Handler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Looper.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LoopOnDemand.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Message.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MessageFlatten.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MessagePrint.cpp
)
