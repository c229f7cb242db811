# The baby draw and stage draw hooks.
list(APPEND CW_WIN32_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/baby_draw_hook.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stage_draw_hook.cpp)
