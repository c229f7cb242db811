# The release archive end to end: kit_unpack packs it and unpacks it over a fresh copy of
# the game folder that has no module, as a player does; kit_test then follows the player's
# guide there with the archive's own tools and runs scenes with the archive's module.
set(cw_kit_work ${CMAKE_BINARY_DIR}/test-kit)
add_test(NAME kit_unpack COMMAND ${CMAKE_COMMAND} -DCPACK=${CMAKE_CPACK_COMMAND}
    -DCONFIG=${CMAKE_BINARY_DIR}/CPackConfig.cmake -DGAME=${CMAKE_BINARY_DIR}/game -DWORK=${cw_kit_work}
    -P ${CMAKE_CURRENT_LIST_DIR}/fixtures/kit/unpack_kit.cmake)
set_tests_properties(kit_unpack PROPERTIES FIXTURES_SETUP kit TIMEOUT 300)

add_executable(kit_test ${CMAKE_CURRENT_LIST_DIR}/kit_test.cpp)
target_compile_options(kit_test PRIVATE ${CW_WIN32_FLAGS})
target_link_options(kit_test PRIVATE ${CW_STATIC_RUNTIME})
target_link_libraries(kit_test PRIVATE cw_test_files)
add_dependencies(kit_test Chromaweavers Chromaweavers-palette Chromaweavers-check cw_kit_samples wg_scene_folder
    samples)
add_wine_test(kit_test ARGS ${cw_kit_work}/game ${cw_kit_work}/runs)
set_tests_properties(kit_test PROPERTIES FIXTURES_REQUIRED "wine;kit")
