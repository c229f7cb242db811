# Clothing: the name rules, the garment record walk and the capture kernels build in both
# trees; garment files, the call-site handlers and the companion check need Windows.
list(APPEND CW_PURE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/clothing_core.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cloth_avx512.cpp
    ${CMAKE_CURRENT_LIST_DIR}/garment_names.cpp
    ${CMAKE_CURRENT_LIST_DIR}/garment_records.cpp)
list(APPEND CW_WIN32_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/clothing_scope.cpp
    ${CMAKE_CURRENT_LIST_DIR}/garment_palette.cpp
    ${CMAKE_CURRENT_LIST_DIR}/clothing_hooks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/plus_circle.cpp)
