# Render core: the platform-free kernels build in both trees; binding, snapshots, the
# arena and the working surfaces need Windows.
list(APPEND CW_PURE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/port_layout.cpp
    ${CMAKE_CURRENT_LIST_DIR}/native_frame_core.cpp
    ${CMAKE_CURRENT_LIST_DIR}/visible_core.cpp
    ${CMAKE_CURRENT_LIST_DIR}/compose_table.cpp
    ${CMAKE_CURRENT_LIST_DIR}/compose_avx2.cpp
    ${CMAKE_CURRENT_LIST_DIR}/compose_avx512.cpp
    ${CMAKE_CURRENT_LIST_DIR}/capture_avx2.cpp
    ${CMAKE_CURRENT_LIST_DIR}/capture_avx512.cpp)
list(APPEND CW_WIN32_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/win32_native_port_bridge.cpp
    ${CMAKE_CURRENT_LIST_DIR}/native_actor_capture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/render_arena.cpp
    ${CMAKE_CURRENT_LIST_DIR}/working_surface.cpp)
