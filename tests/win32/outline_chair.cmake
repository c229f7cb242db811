# The high chair and outline groups: end to end, the built module in a copy of the game
# folder, one scene per case (game/testing/chair_cases.cmake).
add_test(NAME chair_scenes COMMAND ${CMAKE_COMMAND} -DWINE=${CMAKE_CROSSCOMPILING_EMULATOR}
    -DGAME=${CMAKE_BINARY_DIR}/game -DWORK=${CMAKE_BINARY_DIR}/test-games/chair_scenes
    -P ${CMAKE_SOURCE_DIR}/game/testing/chair_cases.cmake)
set_tests_properties(chair_scenes PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${CW_WINE_ENV}"
    TIMEOUT 600)

# In process: the two groups' installation against the game's code, the copy hooks under
# filmstrip calls, the caller test against copies of the built "High Chair.toy", the outline
# handlers, and a seated baby drawn by the game's own stage draw.
add_hooks_game_test(chair_outline_test ${CMAKE_CURRENT_LIST_DIR}/chair_outline_test.cpp)
target_compile_definitions(chair_outline_test PRIVATE CW_HIGH_CHAIR="$<TARGET_FILE:wg_high_chair>")
add_dependencies(chair_outline_test wg_high_chair)
