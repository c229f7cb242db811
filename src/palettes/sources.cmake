# Palettes and identities. Platform-free kernels and parsers go to CW_PURE_SOURCES,
# everything that touches Windows to CW_WIN32_SOURCES.
set(cw_palettes_dir ${CMAKE_CURRENT_LIST_DIR})

list(APPEND CW_PURE_SOURCES
    ${cw_palettes_dir}/independent_palette.cpp
    ${cw_palettes_dir}/section_palette.cpp
)

list(APPEND CW_WIN32_SOURCES
    ${cw_palettes_dir}/palette_table.cpp
)
