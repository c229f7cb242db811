# The check tool against real start-ups of the module (check_agreement_test): the tool and
# the game run over the same folders, laid out by the test from the sample game folder, the
# game's build variants and the companion's builds. Needs wg_scene_toy (game.cmake, which
# the list of test files includes before this one) for two drawable toys whose "PALETTE"
# resource the module refuses.
wg_scene_toy(TwoSections 1 ${CMAKE_CURRENT_LIST_DIR}/fixtures/toys/two_sections.rc)
wg_scene_toy(Resource1024 3 ${CMAKE_CURRENT_LIST_DIR}/fixtures/toys/resource_1024.rc)

add_executable(check_agreement_test ${CMAKE_CURRENT_LIST_DIR}/check_agreement_test.cpp)
target_include_directories(check_agreement_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_include_directories(check_agreement_test SYSTEM PRIVATE ${CW_STB_INCLUDE})
target_compile_options(check_agreement_test PRIVATE ${CW_WIN32_FLAGS})
target_link_options(check_agreement_test PRIVATE ${CW_STATIC_RUNTIME})
target_link_libraries(check_agreement_test PRIVATE cw_test_files)
add_dependencies(check_agreement_test Chromaweavers-check wg_scene_folder samples Wigglings_badprologue
    Wigglings_badconvert Wigglings_foreignjump wg_toy_TwoSections wg_toy_Resource1024)
add_wine_test(check_agreement_test ARGS $<TARGET_FILE:Chromaweavers-check> ${CMAKE_BINARY_DIR}/game
    ${CMAKE_BINARY_DIR}/variants ${WG_COMPANION} ${WG_SCENE_TOYS} ${CMAKE_SOURCE_DIR}/README.md)

# Benchmark of the check over 512 saves, 128 toys and 100 garments beside plain reads of
# the same files (a program, not a test):
#   cmake --build <tree> --target bench_check && wine <tree>/tests/win32/bench_check.exe <tree>/game
add_executable(bench_check ${CMAKE_SOURCE_DIR}/bench/win32/bench_check.cpp)
target_link_libraries(bench_check PRIVATE cw_check cw_test_files)
target_include_directories(bench_check PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_options(bench_check PRIVATE ${CW_WIN32_FLAGS})
target_link_options(bench_check PRIVATE ${CW_STATIC_RUNTIME})
