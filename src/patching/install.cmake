# The installation sequence of the render hooks and of the optional patch groups.
list(APPEND CW_WIN32_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/render_install.cpp
    ${CMAKE_CURRENT_LIST_DIR}/optional_groups.cpp
    ${CMAKE_CURRENT_LIST_DIR}/call_sites.cpp
    ${CMAKE_CURRENT_LIST_DIR}/clothing_sites.cpp)
