# Code patching under Wine: guarded reads, entry signatures and the build gate, detours and
# call-site rewrites against the stand-in game's code at its fixed addresses.

add_executable(patching_guarded_test ${CMAKE_CURRENT_LIST_DIR}/patching_guarded_test.cpp)
target_link_libraries(patching_guarded_test PRIVATE cw_core)
target_compile_options(patching_guarded_test PRIVATE ${CW_WIN32_FLAGS})
target_link_options(patching_guarded_test PRIVATE ${CW_STATIC_RUNTIME})
add_wine_test(patching_guarded_test)

# Benchmark of the guarded read (a program, not a test):
#   cmake --build <tree> --target bench_safe && wine <tree>/tests/win32/bench_safe.exe
add_executable(bench_safe ${CMAKE_SOURCE_DIR}/bench/win32/bench_safe.cpp)
target_link_libraries(bench_safe PRIVATE cw_core)
target_compile_options(bench_safe PRIVATE ${CW_WIN32_FLAGS})
target_link_options(bench_safe PRIVATE ${CW_STATIC_RUNTIME})

# Another mod that redirects the stage draw entry when it is loaded.
add_library(conflict_mod SHARED ${CMAKE_CURRENT_LIST_DIR}/fixtures/conflict_mod/conflict_mod.cpp)
target_compile_options(conflict_mod PRIVATE ${CW_WIN32_FLAGS})
target_link_options(conflict_mod PRIVATE ${CW_STATIC_RUNTIME})
set_target_properties(conflict_mod PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY
    ${CMAKE_CURRENT_BINARY_DIR})

# Programs below hold the stand-in game's fixed-address code (wg_game_core) at 0x400000.
function(add_patching_game_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE cw_core wg_game_core)
  target_compile_options(${name} PRIVATE ${CW_WIN32_FLAGS})
  target_link_options(${name} PRIVATE ${CW_STATIC_RUNTIME} ${CW_GAME_IMAGE_FLAGS})
endfunction()

add_patching_game_test(patching_detour_test ${CMAKE_CURRENT_LIST_DIR}/patching_detour_test.cpp)
add_wine_test(patching_detour_test)

# The mod is loaded by the program at run time, from the program's own folder.
add_patching_game_test(patching_conflict_test ${CMAKE_CURRENT_LIST_DIR}/patching_conflict_test.cpp)
add_dependencies(patching_conflict_test conflict_mod)
add_wine_test(patching_conflict_test WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

# A second build at another image base: the fixed-address code stays where it is.
set(patching_relocated_base 0x300000)
add_patching_game_test(patching_relocated_test ${CMAKE_CURRENT_LIST_DIR}/patching_relocated_test.cpp)
set(patching_relocated_flags ${CW_GAME_IMAGE_FLAGS})
list(TRANSFORM patching_relocated_flags REPLACE "--image-base=0x400000"
     "--image-base=${patching_relocated_base}")
set_property(TARGET patching_relocated_test PROPERTY LINK_OPTIONS
    ${CW_STATIC_RUNTIME} ${patching_relocated_flags})
target_compile_definitions(patching_relocated_test PRIVATE
    CW_RELOCATED_BASE=${patching_relocated_base})
add_wine_test(patching_relocated_test)

# The per-frame kernels timed under Wine (not a test):
#   cmake --build <tree> --target bench_frame_kernels && wine <tree>/tests/win32/bench_frame_kernels.exe
add_executable(bench_frame_kernels ${CMAKE_SOURCE_DIR}/bench/win32/bench_frame_kernels.cpp)
target_link_libraries(bench_frame_kernels PRIVATE cw_core)
target_compile_options(bench_frame_kernels PRIVATE ${CW_WIN32_FLAGS})
target_link_options(bench_frame_kernels PRIVATE ${CW_STATIC_RUNTIME})
