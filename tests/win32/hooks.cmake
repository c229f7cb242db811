# The render hooks under Wine: the installation sequence against the stand-in game's code,
# the stage draw and baby draw hooks driving the game's own routines, and the built module
# in copies of the game folder.

# In-process programs that hold the stand-in game's fixed-address code at 0x400000 and,
# like the game executable, its stock palette as their own "PALETTE" bitmap resource.
# Each runs from a folder of its own, where the module writes its trace and log, and links
# the shared file and process helpers.
set(cw_hooks_palette_rc ${CMAKE_CURRENT_BINARY_DIR}/hooks_palette.rc)
file(WRITE ${cw_hooks_palette_rc}.in "PALETTE BMP \"${CMAKE_BINARY_DIR}/game-gen/stock.bmp\"\n")
configure_file(${cw_hooks_palette_rc}.in ${cw_hooks_palette_rc} COPYONLY)

function(add_hooks_game_test name)
  add_executable(${name} ${ARGN} ${cw_hooks_palette_rc})
  target_link_libraries(${name} PRIVATE cw_core wg_game_core cw_test_files)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_LIST_DIR})
  target_compile_options(${name} PRIVATE ${CW_WIN32_FLAGS})
  target_link_options(${name} PRIVATE ${CW_STATIC_RUNTIME} ${CW_GAME_IMAGE_FLAGS})
  # The game's build writes the stock palette bitmap.
  add_dependencies(${name} Wigglings)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY
      ${CMAKE_CURRENT_BINARY_DIR}/${name})
  add_wine_test(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${name})
endfunction()

add_hooks_game_test(hooks_draw_test ${CMAKE_CURRENT_LIST_DIR}/hooks_draw_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/identity_test_files.cpp)
target_compile_definitions(hooks_draw_test PRIVATE CW_TOY_DIR="${CMAKE_CURRENT_BINARY_DIR}/toys")
add_dependencies(hooks_draw_test toy_fixtures)

add_hooks_game_test(install_sequence_test ${CMAKE_CURRENT_LIST_DIR}/install_sequence_test.cpp)
target_compile_definitions(install_sequence_test PRIVATE
    CW_MODULE="$<TARGET_FILE:Chromaweavers>" CW_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data")
add_dependencies(install_sequence_test Chromaweavers)

# End to end: the built module in copies of the game folder, running scenes whose screens
# are checked pixel by pixel against the stage and the game's record of who drew what.
add_executable(e2e_scene_test ${CMAKE_CURRENT_LIST_DIR}/e2e_scene_test.cpp)
target_compile_options(e2e_scene_test PRIVATE ${CW_WIN32_FLAGS})
target_link_options(e2e_scene_test PRIVATE ${CW_STATIC_RUNTIME})
add_dependencies(e2e_scene_test wg_scene_folder samples Wigglings_badprologue
    wg_companion_unknown_palette wg_companion_wrong_marker)
add_wine_test(e2e_scene_test ARGS ${CMAKE_BINARY_DIR}/game ${CMAKE_BINARY_DIR}/variants
    ${CMAKE_BINARY_DIR}/companion ${CMAKE_BINARY_DIR}/test-games/e2e_scene_test)

# End to end with garments: babies dressed in garments with palettes of their own and in the
# game's colours, checked pixel by pixel against the game's record of which garment drew
# what; the clothing call sites shared with the companion or taken by another mod.
add_executable(e2e_clothing_test ${CMAKE_CURRENT_LIST_DIR}/e2e_clothing_test.cpp)
target_compile_options(e2e_clothing_test PRIVATE ${CW_WIN32_FLAGS})
target_link_options(e2e_clothing_test PRIVATE ${CW_STATIC_RUNTIME})
target_link_libraries(e2e_clothing_test PRIVATE cw_test_files)
add_dependencies(e2e_clothing_test wg_scene_folder samples wg_companion_circle
    wg_companion_circle_other wg_line_mod)
add_wine_test(e2e_clothing_test ARGS ${CMAKE_BINARY_DIR}/game ${CMAKE_BINARY_DIR}/companion
    ${CMAKE_BINARY_DIR}/mods ${CMAKE_BINARY_DIR}/test-games/e2e_clothing_test)

# The clothing group in process: its installation against the game's call sites, the
# companion's circle-handler builds, and the handlers marking the game's figures.
add_hooks_game_test(clothing_hooks_test ${CMAKE_CURRENT_LIST_DIR}/clothing_hooks_test.cpp)
add_dependencies(clothing_hooks_test wg_companion_circle wg_companion_circle_other)
target_compile_definitions(clothing_hooks_test PRIVATE
    CW_COMPANION_CIRCLE="$<TARGET_FILE:wg_companion_circle>"
    CW_COMPANION_CIRCLE_OTHER="$<TARGET_FILE:wg_companion_circle_other>")

# What clothing adds to a frame, in process (a program, not a test):
#   cmake --build <tree> --target bench_clothing && wine <tree>/tests/win32/bench_clothing.exe
add_executable(bench_clothing ${CMAKE_SOURCE_DIR}/bench/win32/bench_clothing.cpp ${cw_hooks_palette_rc})
target_link_libraries(bench_clothing PRIVATE cw_core wg_game_core cw_test_files)
target_include_directories(bench_clothing PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_LIST_DIR})
target_compile_options(bench_clothing PRIVATE ${CW_WIN32_FLAGS})
target_link_options(bench_clothing PRIVATE ${CW_STATIC_RUNTIME} ${CW_GAME_IMAGE_FLAGS})
add_dependencies(bench_clothing Wigglings)

# The floor of the frame benchmark (a program, not a test; scripts/frame_bench.sh runs it from
# a game folder without the module): a scene in process with the module installed.
add_executable(bench_frame_floor ${CMAKE_SOURCE_DIR}/bench/win32/bench_frame_floor.cpp
    ${cw_hooks_palette_rc})
target_link_libraries(bench_frame_floor PRIVATE cw_core wg_game_core)
target_include_directories(bench_frame_floor PRIVATE ${CMAKE_SOURCE_DIR}
    ${CMAKE_SOURCE_DIR}/bench/win32)
target_compile_options(bench_frame_floor PRIVATE ${CW_WIN32_FLAGS})
target_link_options(bench_frame_floor PRIVATE ${CW_STATIC_RUNTIME} ${CW_GAME_IMAGE_FLAGS})
add_dependencies(bench_frame_floor Wigglings)

# Frames that rewrite the status report beside frames that do not (a program, not a test;
# scripts/frame_bench.sh runs it from a game folder without the module).
add_executable(bench_report_frames ${CMAKE_SOURCE_DIR}/bench/win32/bench_report_frames.cpp
    ${cw_hooks_palette_rc})
target_link_libraries(bench_report_frames PRIVATE cw_core wg_game_core)
target_include_directories(bench_report_frames PRIVATE ${CMAKE_SOURCE_DIR}
    ${CMAKE_SOURCE_DIR}/bench/win32)
target_compile_options(bench_report_frames PRIVATE ${CW_WIN32_FLAGS})
target_link_options(bench_report_frames PRIVATE ${CW_STATIC_RUNTIME} ${CW_GAME_IMAGE_FLAGS})
add_dependencies(bench_report_frames Wigglings)
