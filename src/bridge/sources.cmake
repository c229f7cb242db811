# The palette bridge: request rules, palette sets and the painting kernel build in both
# trees; the exported entry needs Windows.
list(APPEND CW_PURE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/pawlets_core.cpp)
list(APPEND CW_WIN32_SOURCES ${CMAKE_CURRENT_LIST_DIR}/bridge.cpp)
