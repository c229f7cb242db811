# Textures: the picture layout, palette match and index write-back build in both trees; the
# installer and the conversion call's replacement need Windows.
list(APPEND CW_PURE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/texture_index_core.cpp
    ${CMAKE_CURRENT_LIST_DIR}/texture_sites.cpp)
list(APPEND CW_WIN32_SOURCES ${CMAKE_CURRENT_LIST_DIR}/texture_import.cpp)
