# The win32 tree: the module, the stand-in game with its companion modules, and every
# test that needs Windows. ctest runs the programs through Wine.
enable_language(ASM RC)
enable_testing()

set(CW_WIN32_FLAGS -O2 -g -msse2 -mfpmath=sse -fno-exceptions -fno-rtti -Wall -Wextra
    -Wno-cast-function-type -Wno-missing-field-initializers)
set(CW_STATIC_RUNTIME -static -static-libgcc -static-libstdc++)
# Programs that hold the game's fixed-address code load at 0x400000 with the fixed
# section first and .text right after it, so the sections stay adjacent.
set(CW_GAME_IMAGE_FLAGS -Wl,--image-base=0x400000 -Wl,--disable-dynamicbase
    -Wl,--section-start=.wgfix=0x401000 -Wl,-Ttext=0x7C8000)

# Packing the release archive installs what the tree has built; it never starts a build
# (the archive's test packs it while other tests run).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CW_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(CW_WINE_ENV WINEPREFIX=${CW_WINEPREFIX} WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=")

# One Wine prefix for the whole run, made once before any Windows test starts.
add_test(NAME wine_prefix COMMAND ${CMAKE_COMMAND} -E env ${CW_WINE_ENV} wineboot -i)
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)

# add_wine_test(NAME program [ARGS ...]): registers one Windows program as one test.
function(add_wine_test name)
  cmake_parse_arguments(T "" "WORKING_DIRECTORY" "ARGS" ${ARGN})
  if(NOT T_WORKING_DIRECTORY)
    set(T_WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  endif()
  add_test(NAME ${name} COMMAND ${name} ${T_ARGS} WORKING_DIRECTORY ${T_WORKING_DIRECTORY})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${CW_WINE_ENV}"
      TIMEOUT 600)
endfunction()

# The module's code without its DLL entry, shared by the module and the in-process tests.
add_library(cw_core STATIC ${CW_PURE_SOURCES} ${CW_WIN32_SOURCES})
target_include_directories(cw_core PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_options(cw_core PRIVATE ${CW_WIN32_FLAGS})

add_library(Chromaweavers SHARED src/entry/dll_main.cpp src/entry/exports.def)
target_link_libraries(Chromaweavers PRIVATE cw_core)
target_compile_options(Chromaweavers PRIVATE ${CW_WIN32_FLAGS})
target_link_options(Chromaweavers PRIVATE ${CW_STATIC_RUNTIME} -Wl,--kill-at)
set_target_properties(Chromaweavers PROPERTIES PREFIX "" SUFFIX ".toy" OUTPUT_NAME Chromaweavers
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The check tool for players and modders, beside the module.
add_subdirectory(check)
# The palette tool for players and modders, beside the module.
add_subdirectory(palette)

# The game's own build files stay out of the laid-out game folder build/win32/game/.
add_subdirectory(game game-build)
add_subdirectory(tests/win32)
# Sample saves, palettes and toys laid into the game folder for the demo.
add_subdirectory(samples)
# The release archive.
include(cmake/package.cmake)
