# Code patches beyond entry detours (verified call sites, replaced byte blocks) and the
# camera group of the optional patches, which uses them.
list(APPEND CW_WIN32_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/code_patch_win32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/camera_group.cpp)
