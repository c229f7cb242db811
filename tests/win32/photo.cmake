# Photos end to end: the built module in a copy of the game folder, one scene per case, with
# another mod that takes over a camera call in two of them (game/testing/photo_cases.cmake).
set(cw_camera_mods ${CMAKE_BINARY_DIR}/camera-mods)
foreach(site 1 2)
  set(target camera_mod_${site})
  add_library(${target} SHARED ${CMAKE_CURRENT_LIST_DIR}/fixtures/camera_mod/camera_mod.cpp
      ${CMAKE_CURRENT_LIST_DIR}/fixtures/camera_mod/camera_mod.def)
  target_compile_definitions(${target} PRIVATE CAMERA_MOD_SITE=${site})
  target_compile_options(${target} PRIVATE ${CW_WIN32_FLAGS})
  target_link_options(${target} PRIVATE ${CW_STATIC_RUNTIME} -Wl,--kill-at)
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".toy"
      RUNTIME_OUTPUT_DIRECTORY ${cw_camera_mods} ARCHIVE_OUTPUT_DIRECTORY ${cw_camera_mods}/lib)
endforeach()
set_target_properties(camera_mod_1 PROPERTIES OUTPUT_NAME "Camera Bitmap Mod")
set_target_properties(camera_mod_2 PROPERTIES OUTPUT_NAME "Camera Sprite Mod")

add_custom_target(camera_mods ALL DEPENDS camera_mod_1 camera_mod_2)
add_test(NAME photo_scenes COMMAND ${CMAKE_COMMAND} -DWINE=${CMAKE_CROSSCOMPILING_EMULATOR}
    -DGAME=${CMAKE_BINARY_DIR}/game -DMODS=${cw_camera_mods}
    -DWORK=${CMAKE_BINARY_DIR}/test-games/photo_scenes
    -P ${CMAKE_SOURCE_DIR}/game/testing/photo_cases.cmake)
set_tests_properties(photo_scenes PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${CW_WINE_ENV}"
    TIMEOUT 600)

# In process: the camera group's installation, the selection loop and camera calls of the
# game's world, with failures injected through the OS layer.
add_hooks_game_test(photo_test ${CMAKE_CURRENT_LIST_DIR}/photo_test.cpp)
