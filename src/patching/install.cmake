# The installation sequence of the render hooks.
list(APPEND CW_WIN32_SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_install.cpp)
