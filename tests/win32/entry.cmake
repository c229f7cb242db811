add_executable(entry_files_test ${CMAKE_CURRENT_LIST_DIR}/entry_files_test.cpp)
target_link_libraries(entry_files_test PRIVATE cw_core)
target_compile_options(entry_files_test PRIVATE ${CW_WIN32_FLAGS})
target_compile_definitions(entry_files_test PRIVATE CW_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data")
target_link_options(entry_files_test PRIVATE ${CW_STATIC_RUNTIME})
add_wine_test(entry_files_test)

add_executable(entry_startup_test ${CMAKE_CURRENT_LIST_DIR}/entry_startup_test.cpp)
target_link_libraries(entry_startup_test PRIVATE cw_core)
target_compile_options(entry_startup_test PRIVATE ${CW_WIN32_FLAGS})
target_link_options(entry_startup_test PRIVATE ${CW_STATIC_RUNTIME})
add_wine_test(entry_startup_test)

add_executable(entry_e2e_test ${CMAKE_CURRENT_LIST_DIR}/entry_e2e_test.cpp)
target_compile_options(entry_e2e_test PRIVATE ${CW_WIN32_FLAGS})
target_compile_definitions(entry_e2e_test PRIVATE CW_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    CW_PROBE_TOY="$<TARGET_FILE:wg_probe_toy>")
target_link_options(entry_e2e_test PRIVATE ${CW_STATIC_RUNTIME})
add_dependencies(entry_e2e_test wg_probe_toy)
add_wine_test(entry_e2e_test ARGS ${CMAKE_BINARY_DIR}/game ${CMAKE_BINARY_DIR}/variants)

# A start-up over the sample data, in a fresh copy of the built game folder.
set(cw_samples_copy ${CMAKE_BINARY_DIR}/test-games/entry_samples)
add_test(NAME entry_samples_folder COMMAND ${CMAKE_COMMAND} -DFROM=${CMAKE_BINARY_DIR}/game
    -DTO=${cw_samples_copy} -P ${CMAKE_SOURCE_DIR}/game/testing/copy_game.cmake)
set_tests_properties(entry_samples_folder PROPERTIES FIXTURES_SETUP entry_samples_folder)
add_executable(entry_samples_test ${CMAKE_CURRENT_LIST_DIR}/entry_samples_test.cpp)
target_compile_options(entry_samples_test PRIVATE ${CW_WIN32_FLAGS})
target_link_options(entry_samples_test PRIVATE ${CW_STATIC_RUNTIME})
add_wine_test(entry_samples_test ARGS ${cw_samples_copy} ${CMAKE_SOURCE_DIR}/tests/data)
set_tests_properties(entry_samples_test PROPERTIES FIXTURES_REQUIRED "wine;entry_samples_folder")
