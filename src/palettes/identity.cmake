# Adopted-save index and baby registry, toy palettes.
list(APPEND CW_PURE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/baby_names.cpp
    ${CMAKE_CURRENT_LIST_DIR}/toy_files.cpp)
list(APPEND CW_WIN32_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/baby_identity.cpp
    ${CMAKE_CURRENT_LIST_DIR}/toy_palette.cpp)
