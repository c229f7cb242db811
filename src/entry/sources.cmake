list(APPEND CW_PURE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/report_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/path_text.cpp)
list(APPEND CW_WIN32_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/entry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/trace_log.cpp
    ${CMAKE_CURRENT_LIST_DIR}/file_writer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/file_names.cpp
    ${CMAKE_CURRENT_LIST_DIR}/report.cpp)
