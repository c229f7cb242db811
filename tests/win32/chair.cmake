# The high chair and outline groups: end to end, the built module in a copy of the game
# folder, one scene per case (game/testing/chair_cases.cmake).
add_test(NAME chair_scenes COMMAND ${CMAKE_COMMAND} -DWINE=${CMAKE_CROSSCOMPILING_EMULATOR}
    -DGAME=${CMAKE_BINARY_DIR}/game -DWORK=${CMAKE_BINARY_DIR}/test-games/chair_scenes
    -P ${CMAKE_SOURCE_DIR}/game/testing/chair_cases.cmake)
set_tests_properties(chair_scenes PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${CW_WINE_ENV}"
    TIMEOUT 600)
