// The start of an in-process benchmark of the game with the module: the scene file loaded and
// checked, the stand-in game started with its toys loaded, and the module attached and
// installed as the game has it.
#pragma once
#include <windows.h>

#include <string>

#include "entry/entry.h"
#include "game/game.h"
#include "game/scene.h"
#include "game/toys.h"

// Empty on success, else what went wrong.
inline std::string bench_game_start(const char *scene_file, wgscene::Scene &scene) {
    std::string error;
    if (!wgscene::load(scene_file, scene, error)) return error;
    if (const char *problem = wg::game_start(640, 480)) return problem;
    wgtoys::load_all();
    entry_attach(GetModuleHandleA(nullptr));
    GetLoadInfo();
    return "";
}
