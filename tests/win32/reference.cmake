# The whole-scene reference check (reference_check.cpp): seeded scenes in copies of the game
# folder, every screen and photo pixel against the colours its last writer's palette gives.
# The test command runs a bounded range of seeds, split over a few tests so that ctest runs
# them side by side; scripts/reference_check.sh runs any range.
add_executable(reference_check reference_check.cpp reference_scenes.cpp)
target_link_libraries(reference_check PRIVATE cw_test_files)
target_compile_options(reference_check PRIVATE ${CW_WIN32_FLAGS})
target_link_options(reference_check PRIVATE ${CW_STATIC_RUNTIME})
add_dependencies(reference_check Wigglings Chromaweavers samples)

set(cw_reference_batch 40)
foreach(batch RANGE 0 3)
  math(EXPR first "${batch} * ${cw_reference_batch} + 1")
  math(EXPR last "${first} + ${cw_reference_batch} - 1")
  add_test(NAME reference_scenes_${batch} COMMAND reference_check ${CMAKE_BINARY_DIR}/game
      ${CMAKE_BINARY_DIR}/test-games/reference_${batch} ${first} ${last} 3
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(reference_scenes_${batch} PROPERTIES FIXTURES_REQUIRED wine
      ENVIRONMENT "${CW_WINE_ENV}" TIMEOUT 600)
endforeach()

# Whole-scene colour cases by day and by night (game/testing/colour_cases.cmake).
add_test(NAME colour_scenes COMMAND ${CMAKE_COMMAND} -DWINE=${CMAKE_CROSSCOMPILING_EMULATOR}
    -DGAME=${CMAKE_BINARY_DIR}/game -DWORK=${CMAKE_BINARY_DIR}/test-games/colour_scenes
    -P ${CMAKE_SOURCE_DIR}/game/testing/colour_cases.cmake)
set_tests_properties(colour_scenes PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${CW_WINE_ENV}"
    TIMEOUT 600)
