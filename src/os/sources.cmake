# The system services the module calls, in one table that tests can replace; and the
# processor paths of the pixel kernels, platform-free.
list(APPEND CW_PURE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/kernel_paths.cpp)
list(APPEND CW_WIN32_SOURCES ${CMAKE_CURRENT_LIST_DIR}/os_layer.cpp)
