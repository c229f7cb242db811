# Outlines: the record and filter kernels build in both trees; the composite handlers and
# the mark planes need Windows.
list(APPEND CW_PURE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/outline_core.cpp)
list(APPEND CW_WIN32_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/outline_hooks.cpp)
