# Tests of the stand-in game: its fixed-address map and images, the module's export and
# import tables, and runs of the game from copies of its folder.

add_executable(game_map_test game_map_test.cpp)
target_link_libraries(game_map_test PRIVATE wg_game_core)
target_include_directories(game_map_test PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(game_map_test PRIVATE ${CW_WIN32_FLAGS})
target_link_options(game_map_test PRIVATE ${CW_STATIC_RUNTIME} ${CW_GAME_IMAGE_FLAGS})
add_wine_test(game_map_test ARGS $<TARGET_FILE:Wigglings> $<TARGET_FILE:Wigglings_pal255>
    $<TARGET_FILE:Wigglings_nomagenta> ${CMAKE_BINARY_DIR}/variants/badprologue/Wigglings.exe)
add_dependencies(game_map_test Wigglings_badprologue)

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

# ------------------------------------------------------------------------------------------
# Toys the game can draw (tests/win32/fixtures/scene_toys), one source with four looks:
#   Duck.toy  palette Orchid from its "PALETTE" resource     Kite.toy  no palette
#   Top.toy   palette Mint from its "PALETTE" resource       Boat.toy  no palette
# They go to build/<tree>/scene-toys/ and into the game folder's Resource/Toyz/.
set(WG_SCENE_TOYS ${CMAKE_BINARY_DIR}/scene-toys)
set(wg_scene_toy_src ${CMAKE_CURRENT_LIST_DIR}/fixtures/scene_toys)
set(wg_scene_toy_targets)
function(wg_scene_toy name look)
    add_library(wg_toy_${name} SHARED ${wg_scene_toy_src}/scene_toy.cpp
        ${wg_scene_toy_src}/scene_toy.def ${ARGN})
    target_include_directories(wg_toy_${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/game)
    target_compile_definitions(wg_toy_${name} PRIVATE SCENE_TOY_LOOK=${look})
    target_compile_options(wg_toy_${name} PRIVATE ${CW_WIN32_FLAGS})
    target_link_options(wg_toy_${name} PRIVATE ${CW_STATIC_RUNTIME} -Wl,--kill-at)
    set_target_properties(wg_toy_${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name} SUFFIX ".toy"
        RUNTIME_OUTPUT_DIRECTORY ${WG_SCENE_TOYS} ARCHIVE_OUTPUT_DIRECTORY ${WG_SCENE_TOYS}/lib)
endfunction()
wg_scene_toy(Duck 0 ${wg_scene_toy_src}/orchid.rc)
wg_scene_toy(Kite 1)
wg_scene_toy(Top 2 ${wg_scene_toy_src}/mint.rc)
wg_scene_toy(Boat 3)
set(wg_scene_toy_names Duck Kite Top Boat)

# The companion module Wigglings+.toy (tests/win32/fixtures/companion) in five builds, each
# in a folder of its own under build/<tree>/companion/:
#   known           the released build: its marker, its night palette
#   unknown-palette the same marker with another night palette
#   wrong-marker    the released night palette, the marker's last byte changed
#   circle          the released build that also draws the game's clothing circles: it
#                   points the game's circle call site at its own handler when loaded
#   circle-other    the same with other bytes in its circle handler
# Its fixed part starts right after the headers and its code at +0x373000.
set(WG_COMPANION ${CMAKE_BINARY_DIR}/companion)
set(wg_companion_src ${CMAKE_CURRENT_LIST_DIR}/fixtures/companion)
set(wg_companion_base 0x30000000)
# The night palette each build keeps in its file comes from a host tool.
set(wg_night_tool ${CMAKE_BINARY_DIR}/game-gen/make_night_palette)
add_custom_command(OUTPUT ${wg_night_tool}
    COMMAND ${CW_HOST_CXX} -std=c++17 -O1 -Wall -Wextra -I${CMAKE_SOURCE_DIR}
            ${CMAKE_SOURCE_DIR}/tools/make_night_palette.cpp -o ${wg_night_tool}
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/make_night_palette.cpp ${CMAKE_SOURCE_DIR}/game/stock_palette.h
    COMMENT "Building the night palette tool (host)")
set(wg_night_palettes)
# wg_companion(target dir marker_last red green blue [circle-fill]): with a fill byte the
# build has the circle handler, its unused bytes filled with it.
function(wg_companion target dir marker_last red green blue)
    set(night ${WG_COMPANION}/night-${dir}.bin)
    add_custom_command(OUTPUT ${night}
        COMMAND ${wg_night_tool} ${red} ${green} ${blue} ${night}
        DEPENDS ${wg_night_tool}
        COMMENT "Writing the night palette of the ${dir} companion")
    set(wg_night_palettes ${wg_night_palettes} ${night} PARENT_SCOPE)
    set_property(SOURCE ${wg_companion_src}/companion_map.S APPEND PROPERTY OBJECT_DEPENDS ${night})
    add_library(${target} SHARED ${wg_companion_src}/companion_map.S
        ${wg_companion_src}/companion.cpp ${wg_companion_src}/companion.def)
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
    target_compile_definitions(${target} PRIVATE WGPLUS_MARKER_LAST=${marker_last}
        WGPLUS_NIGHT_PALETTE="${night}")
    if(ARGN)
        target_compile_definitions(${target} PRIVATE WGPLUS_CIRCLE=1 WGPLUS_CIRCLE_FILL=${ARGN})
    endif()
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${CW_WIN32_FLAGS}>)
    math(EXPR fixed "${wg_companion_base} + 0x1000" OUTPUT_FORMAT HEXADECIMAL)
    math(EXPR text "${wg_companion_base} + 0x373000" OUTPUT_FORMAT HEXADECIMAL)
    target_link_options(${target} PRIVATE ${CW_STATIC_RUNTIME} -Wl,--kill-at
        -Wl,--image-base=${wg_companion_base} -Wl,--section-start=.wgplus=${fixed}
        -Wl,-Ttext=${text})
    set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME "Wigglings+" SUFFIX ".toy"
        RUNTIME_OUTPUT_DIRECTORY ${WG_COMPANION}/${dir} ARCHIVE_OUTPUT_DIRECTORY ${WG_COMPANION}/${dir}/lib)
endfunction()
wg_companion(wg_companion_known known 0x00 116 117 130)
wg_companion(wg_companion_unknown_palette unknown-palette 0x00 100 100 140)
wg_companion(wg_companion_wrong_marker wrong-marker 0x01 116 117 130)
wg_companion(wg_companion_circle circle 0x00 116 117 130 0xCC)
wg_companion(wg_companion_circle_other circle-other 0x00 116 117 130 0x90)
set(wg_companion_targets wg_companion_known wg_companion_unknown_palette
    wg_companion_wrong_marker wg_companion_circle wg_companion_circle_other)

# The game's own toy "High Chair.toy" (tests/win32/fixtures/high_chair), built as
# build/<tree>/high-chair/HighChair.toy and laid into the game folder under its own name.
add_library(wg_high_chair SHARED ${CMAKE_CURRENT_LIST_DIR}/fixtures/high_chair/high_chair.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fixtures/high_chair/high_chair.def)
target_include_directories(wg_high_chair PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/game)
target_compile_options(wg_high_chair PRIVATE ${CW_WIN32_FLAGS})
target_link_options(wg_high_chair PRIVATE ${CW_STATIC_RUNTIME} -Wl,--kill-at)
set_target_properties(wg_high_chair PROPERTIES PREFIX "" OUTPUT_NAME HighChair SUFFIX ".toy"
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/high-chair
    ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/high-chair/lib)

# The game folder gets the scene toys, the high chair and the released companion (the demo
# shows night).
set(wg_toy_copies)
foreach(name ${wg_scene_toy_names})
    list(APPEND wg_toy_copies COMMAND ${CMAKE_COMMAND} -E copy_if_different
        $<TARGET_FILE:wg_toy_${name}> ${CMAKE_BINARY_DIR}/game/Resource/Toyz/${name}.toy)
endforeach()
add_custom_target(wg_scene_folder ALL ${wg_toy_copies}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:wg_companion_known>
            ${CMAKE_BINARY_DIR}/game/Resource/Toyz/Wigglings+.toy
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:wg_high_chair>
            "${CMAKE_BINARY_DIR}/game/Resource/Toyz/High Chair.toy"
    COMMENT "Laying the scene toys and the companion into the game folder")
add_dependencies(wg_scene_folder wigglings_folders ${wg_companion_targets} wg_toy_Duck wg_toy_Kite
    wg_toy_Top wg_toy_Boat wg_high_chair)

# In process: the game's frame as its routines see it (objects, arguments, return
# addresses), with the scene toys loaded from their folder.
add_executable(game_frame_test game_frame_test.cpp)
target_link_libraries(game_frame_test PRIVATE wg_game_core cw_test_files)
target_include_directories(game_frame_test PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(game_frame_test PRIVATE ${CW_WIN32_FLAGS})
target_link_options(game_frame_test PRIVATE ${CW_STATIC_RUNTIME} ${CW_GAME_IMAGE_FLAGS})
add_dependencies(game_frame_test wg_toy_Duck wg_toy_Kite wg_toy_Top wg_toy_Boat wg_companion_known)
add_wine_test(game_frame_test ARGS ${WG_SCENE_TOYS} $<TARGET_FILE:wg_companion_known>)

# The companion's three builds as other modules find them in memory.
add_executable(game_companion_test game_companion_test.cpp)
target_link_libraries(game_companion_test PRIVATE wg_game_core)
target_include_directories(game_companion_test PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/src)
target_compile_options(game_companion_test PRIVATE ${CW_WIN32_FLAGS})
target_link_options(game_companion_test PRIVATE ${CW_STATIC_RUNTIME} ${CW_GAME_IMAGE_FLAGS})
add_dependencies(game_companion_test ${wg_companion_targets})
add_wine_test(game_companion_test ARGS $<TARGET_FILE:wg_companion_known>
    $<TARGET_FILE:wg_companion_unknown_palette> $<TARGET_FILE:wg_companion_wrong_marker>
    $<TARGET_FILE:wg_companion_circle> $<TARGET_FILE:wg_companion_circle_other>)

# The game's world without the module: a table of scenes run from a folder with the scene
# toys (and, per case, a build of the companion), in game/testing/world_cases.cmake.
add_test(NAME game_world COMMAND ${CMAKE_COMMAND} -DWINE=${CMAKE_CROSSCOMPILING_EMULATOR}
    -DGAME=$<TARGET_FILE:Wigglings> -DTOYS=${WG_SCENE_TOYS} -DCOMPANION=${WG_COMPANION}
    -DWORK=${WG_TEST_GAMES}/game_world -P ${CMAKE_SOURCE_DIR}/game/testing/world_cases.cmake)
set_tests_properties(game_world PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${CW_WINE_ENV}"
    TIMEOUT 600)

# Another mod, as a toy module (tests/win32/fixtures/line_mod): loaded into the game it makes
# the game's first limb call site call a line routine of its own. build/<tree>/mods/Stitches.toy
add_library(wg_line_mod SHARED ${CMAKE_CURRENT_LIST_DIR}/fixtures/line_mod/line_mod.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fixtures/line_mod/line_mod.def)
target_compile_options(wg_line_mod PRIVATE ${CW_WIN32_FLAGS})
target_link_options(wg_line_mod PRIVATE ${CW_STATIC_RUNTIME} -Wl,--kill-at)
set_target_properties(wg_line_mod PROPERTIES PREFIX "" OUTPUT_NAME Stitches SUFFIX ".toy"
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/mods ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/mods/lib)
