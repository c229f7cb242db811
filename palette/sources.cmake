# The palette tool Chromaweavers-palette. CW_PALETTE_PURE_SOURCES: the palette file readers,
# the colour maths, the bitmap writer and its read-back, the preview, the section edit of a
# file's bytes and the rules of the files the tool edits; platform-free, fuzzed and unit
# tested in the native tree. CW_PALETTE_TOOL_SOURCES: the command line and the commands,
# over the file layer of tool_files.h, whose two forms follow.
set(cw_palette_dir ${CMAKE_CURRENT_LIST_DIR})
set(CW_PALETTE_PURE_SOURCES
    ${cw_palette_dir}/formats.cpp
    ${cw_palette_dir}/format_gpl.cpp
    ${cw_palette_dir}/format_jasc.cpp
    ${cw_palette_dir}/format_act.cpp
    ${cw_palette_dir}/format_paintnet.cpp
    ${cw_palette_dir}/format_bmp.cpp
    ${cw_palette_dir}/format_text.cpp
    ${cw_palette_dir}/recolour.cpp
    ${cw_palette_dir}/palette_bitmap.cpp
    ${cw_palette_dir}/preview.cpp
    ${cw_palette_dir}/section_edit.cpp
    ${cw_palette_dir}/palette_names.cpp
    ${cw_palette_dir}/targets.cpp
    ${cw_palette_dir}/stock.cpp)
set(CW_PALETTE_TOOL_SOURCES
    ${cw_palette_dir}/command_line.cpp
    ${cw_palette_dir}/commands.cpp
    ${cw_palette_dir}/file_edit.cpp
    ${cw_palette_dir}/preview_png.cpp)
set(CW_PALETTE_POSIX_SOURCES ${cw_palette_dir}/tool_files_posix.cpp)
set(CW_PALETTE_WIN32_SOURCES ${cw_palette_dir}/tool_files_win32.cpp)
