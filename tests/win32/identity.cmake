# Adopted-save index and toy palettes under Wine: the index pass over save folders the
# tests lay out, resolve_toy against toy modules the build makes, and the index benchmark.

# Toy fixtures: one toy module source, built with and without palette resources. Each is
# a DLL with the extension .toy in tests/win32/toys/.
set(cw_toy_fixtures ${CMAKE_CURRENT_LIST_DIR}/fixtures/toys)
set(cw_toy_dir ${CMAKE_CURRENT_BINARY_DIR}/toys)
function(add_toy_fixture name)
  add_library(${name} SHARED ${cw_toy_fixtures}/toy_fixture.cpp ${ARGN})
  target_compile_options(${name} PRIVATE ${CW_WIN32_FLAGS})
  target_link_options(${name} PRIVATE ${CW_STATIC_RUNTIME})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".toy" RUNTIME_OUTPUT_DIRECTORY ${cw_toy_dir})
endfunction()
add_toy_fixture(toy_plain)
add_toy_fixture(toy_resource ${cw_toy_fixtures}/palette_resource.rc)
add_toy_fixture(toy_two_sections ${cw_toy_fixtures}/two_sections.rc)
add_toy_fixture(toy_wrong_type ${cw_toy_fixtures}/wrong_type.rc)
add_toy_fixture(toy_resource_1023 ${cw_toy_fixtures}/resource_1023.rc)
add_toy_fixture(toy_resource_1024 ${cw_toy_fixtures}/resource_1024.rc)

# Copies of the plain toy with a marker section appended to the built file:
# name, section text, and the length the text is padded to with blanks (0: none).
set(cw_marker_toys
    "marker_reach160|[Palette]\\r\\nOrchid\\r\\n|136"
    "marker_reach161|[Palette]\\r\\nOrchid\\r\\n|137"
    "marker_text10|[Palette]\\n|0"
    "marker_text11|[Palette]\\nA|0"
    "marker_text90|[Palette]\\r\\nOrchid\\r\\n|90"
    "marker_orchid|[Palette]\\r\\nOrchid\\r\\n|0")
foreach(row ${cw_marker_toys})
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 marker_name)
  list(GET fields 1 marker_text)
  list(GET fields 2 marker_pad)
  add_custom_command(TARGET toy_plain POST_BUILD
      COMMAND ${CMAKE_COMMAND} -DINPUT=$<TARGET_FILE:toy_plain> -DOUTPUT=${cw_toy_dir}/${marker_name}.toy
              "-DTEXT=${marker_text}" -DPAD_TO=${marker_pad} -P ${cw_toy_fixtures}/append_marker.cmake
      VERBATIM)
endforeach()
add_custom_target(toy_fixtures DEPENDS toy_plain toy_resource toy_two_sections toy_wrong_type
    toy_resource_1023 toy_resource_1024)

set(cw_identity_helper ${CMAKE_CURRENT_LIST_DIR}/identity_test_files.cpp)

add_executable(identity_saves_test ${CMAKE_CURRENT_LIST_DIR}/identity_saves_test.cpp ${cw_identity_helper})
target_link_libraries(identity_saves_test PRIVATE cw_core)
target_compile_options(identity_saves_test PRIVATE ${CW_WIN32_FLAGS})
target_compile_definitions(identity_saves_test PRIVATE CW_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    CW_ODD_NAMES="${CMAKE_BINARY_DIR}/test-games/odd_names")
target_link_options(identity_saves_test PRIVATE ${CW_STATIC_RUNTIME})
add_wine_test(identity_saves_test)
# File names that Windows programs cannot make, laid out from the sample data.
add_test(NAME identity_odd_names_folder COMMAND ${CMAKE_COMMAND} -DFROM=${CMAKE_BINARY_DIR}/game
    -DTO=${CMAKE_BINARY_DIR}/test-games/odd_names -P ${CMAKE_CURRENT_LIST_DIR}/fixtures/odd_names.cmake)
set_tests_properties(identity_odd_names_folder PROPERTIES FIXTURES_SETUP identity_odd_names)
set_tests_properties(identity_saves_test PROPERTIES FIXTURES_REQUIRED "wine;identity_odd_names")

add_executable(identity_toys_test ${CMAKE_CURRENT_LIST_DIR}/identity_toys_test.cpp ${cw_identity_helper})
target_link_libraries(identity_toys_test PRIVATE cw_core)
target_compile_options(identity_toys_test PRIVATE ${CW_WIN32_FLAGS})
target_compile_definitions(identity_toys_test PRIVATE CW_TOY_DIR="${cw_toy_dir}")
target_link_options(identity_toys_test PRIVATE ${CW_STATIC_RUNTIME})
add_dependencies(identity_toys_test toy_fixtures)
add_wine_test(identity_toys_test)

# Benchmark of the index pass (a program, not a test):
#   cmake --build <tree> --target bench_index_saves && wine <tree>/tests/win32/bench_index_saves.exe
add_executable(bench_index_saves ${CMAKE_SOURCE_DIR}/bench/win32/bench_index_saves.cpp ${cw_identity_helper})
target_link_libraries(bench_index_saves PRIVATE cw_core)
target_include_directories(bench_index_saves PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_options(bench_index_saves PRIVATE ${CW_WIN32_FLAGS})
target_link_options(bench_index_saves PRIVATE ${CW_STATIC_RUNTIME})
