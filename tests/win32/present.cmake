# Screen presentation under Wine, in process with the stand-in game's fixed-address code:
# the XCopyBits detour installed on the game's entry, presentation into the game's screen DC.

add_executable(present_test ${CMAKE_CURRENT_LIST_DIR}/present_test.cpp)
target_link_libraries(present_test PRIVATE cw_core wg_game_core)
target_compile_options(present_test PRIVATE ${CW_WIN32_FLAGS})
target_link_options(present_test PRIVATE ${CW_STATIC_RUNTIME} ${CW_GAME_IMAGE_FLAGS})
add_wine_test(present_test)

# Frame presentation benchmark (a program, not a test):
#   cmake --build <tree> --target bench_present && wine <tree>/tests/win32/bench_present.exe
add_executable(bench_present ${CMAKE_CURRENT_LIST_DIR}/present_bench.cpp)
target_link_libraries(bench_present PRIVATE cw_core wg_game_core)
target_compile_options(bench_present PRIVATE ${CW_WIN32_FLAGS})
target_link_options(bench_present PRIVATE ${CW_STATIC_RUNTIME} ${CW_GAME_IMAGE_FLAGS})
