# Tests of the stand-in game: its fixed-address map and images, the module's export and
# import tables, and runs of the game from copies of its folder.

add_executable(game_map_test game_map_test.cpp)
target_link_libraries(game_map_test PRIVATE wg_game_core)
target_include_directories(game_map_test PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(game_map_test PRIVATE ${CW_WIN32_FLAGS})
target_link_options(game_map_test PRIVATE ${CW_STATIC_RUNTIME} ${CW_GAME_IMAGE_FLAGS})
add_wine_test(game_map_test ARGS $<TARGET_FILE:Wigglings> $<TARGET_FILE:Wigglings_pal255>
    $<TARGET_FILE:Wigglings_nomagenta>)

add_executable(pe_tables_test pe_tables_test.cpp)
target_include_directories(pe_tables_test PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(pe_tables_test PRIVATE ${CW_WIN32_FLAGS})
target_link_options(pe_tables_test PRIVATE ${CW_STATIC_RUNTIME})
add_wine_test(pe_tables_test ARGS $<TARGET_FILE:Chromaweavers>)

# Runs of the game, each in its own copy of a game folder (the module writes its trace
# and log into the folder). game_scenes runs the table of scene cases in
# game/testing/scene_cases.cmake against a folder without toys; game_empty_scene and
# game_demo_scene run the laid-out folder with the module.
set(WG_TEST_GAMES ${CMAKE_BINARY_DIR}/test-games)

# wg_game_run_test(name scene)
function(wg_game_run_test name scene)
    set(copy ${WG_TEST_GAMES}/${name})
    add_test(NAME ${name}_folder COMMAND ${CMAKE_COMMAND} -DFROM=${CMAKE_BINARY_DIR}/game
        -DTO=${copy} -P ${CMAKE_SOURCE_DIR}/game/testing/copy_game.cmake)
    set_tests_properties(${name}_folder PROPERTIES FIXTURES_SETUP ${name}_folder)
    add_test(NAME ${name} COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${copy}/Wigglings.exe ${scene}
        WORKING_DIRECTORY ${copy})
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "wine;${name}_folder"
        ENVIRONMENT "${CW_WINE_ENV}" TIMEOUT 600)
endfunction()

wg_game_run_test(game_empty_scene scenes/empty.scene)
wg_game_run_test(game_demo_scene scenes/demo.scene)

add_test(NAME game_scenes COMMAND ${CMAKE_COMMAND} -DWINE=${CMAKE_CROSSCOMPILING_EMULATOR}
    -DGAME=$<TARGET_FILE:Wigglings> -DPROBE=$<TARGET_FILE:wg_probe_toy>
    -DWORK=${WG_TEST_GAMES}/game_scenes
    -P ${CMAKE_SOURCE_DIR}/game/testing/scene_cases.cmake)
set_tests_properties(game_scenes PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${CW_WINE_ENV}"
    TIMEOUT 600)
