# Photos: the photo kernels build in both trees; the camera hooks and the publishing of
# the 24-bit photo need Windows.
list(APPEND CW_PURE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/photo_core.cpp
    ${CMAKE_CURRENT_LIST_DIR}/photo_avx2.cpp
    ${CMAKE_CURRENT_LIST_DIR}/photo_avx512.cpp)
list(APPEND CW_WIN32_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/camera_hook.cpp
    ${CMAKE_CURRENT_LIST_DIR}/photo_publish.cpp)
