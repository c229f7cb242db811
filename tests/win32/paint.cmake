# The palette bridge and the texture import: in process with the module installed against
# the stand-in game's code (add_hooks_game_test, hooks.cmake), end to end in a copy of the
# game folder, and the benchmark program beside them.

add_hooks_game_test(bridge_texture_test ${CMAKE_CURRENT_LIST_DIR}/bridge_texture_test.cpp)

# End to end: the companion paints through the module's palette bridge and actors hold
# textures loaded through the game's texture path, in a copy of the game folder, checked by
# the scenes' expect lines and the module's log (game/testing/paint_cases.cmake).
add_test(NAME e2e_paint_cases COMMAND ${CMAKE_COMMAND} -DWINE=${CMAKE_CROSSCOMPILING_EMULATOR}
    -DGAME=${CMAKE_BINARY_DIR}/game -DVARIANTS=${CMAKE_BINARY_DIR}/variants
    -DWORK=${CMAKE_BINARY_DIR}/test-games/e2e_paint_cases
    -P ${CMAKE_SOURCE_DIR}/game/testing/paint_cases.cmake)
set_tests_properties(e2e_paint_cases PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${CW_WINE_ENV}"
    TIMEOUT 600)

# Benchmark of a bridge paint and of a texture load with and without the module (a program,
# not a test): cmake --build <tree> --target bench_bridge_texture, then run
# <tree>/tests/win32/bench_bridge_texture/bench_bridge_texture.exe under Wine.
add_executable(bench_bridge_texture ${CMAKE_SOURCE_DIR}/bench/win32/bench_bridge_texture.cpp
    ${cw_hooks_palette_rc})
target_link_libraries(bench_bridge_texture PRIVATE cw_core wg_game_core cw_test_files)
target_include_directories(bench_bridge_texture PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_LIST_DIR})
target_compile_options(bench_bridge_texture PRIVATE ${CW_WIN32_FLAGS})
target_link_options(bench_bridge_texture PRIVATE ${CW_STATIC_RUNTIME} ${CW_GAME_IMAGE_FLAGS})
add_dependencies(bench_bridge_texture Wigglings)
set_target_properties(bench_bridge_texture PROPERTIES RUNTIME_OUTPUT_DIRECTORY
    ${CMAKE_CURRENT_BINARY_DIR}/bench_bridge_texture)
