list(APPEND CW_PURE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/entry_signatures.cpp
    ${CMAKE_CURRENT_LIST_DIR}/detour_bytes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/site_checks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/group_sites.cpp
    ${CMAKE_CURRENT_LIST_DIR}/image_file.cpp)
list(APPEND CW_WIN32_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/guarded_read_win32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/page_checks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/entry_gate_win32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/native_detour_win32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/module_copy_win32.cpp)
