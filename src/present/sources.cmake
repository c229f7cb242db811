# Screen presentation: the pixel kernels build in both trees; pending copies, the native
# presentation, the relay and background repairs and the XCopyBits hook need Windows.
list(APPEND CW_PURE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/relay_core.cpp
    ${CMAKE_CURRENT_LIST_DIR}/companion_night.cpp)
list(APPEND CW_WIN32_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/compose_cache.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pending_copy.cpp
    ${CMAKE_CURRENT_LIST_DIR}/native_present.cpp
    ${CMAKE_CURRENT_LIST_DIR}/relay_copy.cpp
    ${CMAKE_CURRENT_LIST_DIR}/screen_copy.cpp)
