# High chair: the copy and pass kernels build in both trees; the filmstrip and copy-loop
# hooks, the chair planes and the passes' run after a baby draw need Windows.
list(APPEND CW_PURE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/chair_core.cpp)
list(APPEND CW_WIN32_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/chair_hooks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/chair_passes.cpp)
