// Wigglings: starts the game (screen, live palette, toy modules) and runs one scene file.
// Exit status: 0 the scene ran to its end, 1 a scene step failed, 2 the scene file is
// missing, unreadable or malformed, 3 the game could not start.
#include <cstdio>
#include <string>

#include "game.h"
#include "scene.h"
#include "toys.h"
#include "world.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: Wigglings.exe SCENE-FILE\n");
        return 2;
    }
    wgscene::Scene scene;
    std::string error;
    if (!wgscene::load(argv[1], scene, error)) {
        std::fprintf(stderr, "Wigglings: %s\n", error.c_str());
        return 2;
    }
    if (const char *problem = wg::game_start(640, 480)) {
        std::fprintf(stderr, "Wigglings: %s\n", problem);
        return 3;
    }
    wgtoys::load_all();
    bool ran = wgscene::run(scene, error);
    // The game's own measure of its frames: the whole frame loop, timed per frame.
    if (wg::world_frames_run() > 0)
        std::printf("Frames: %d, mean frame time: %.3f ms\n", wg::world_frames_run(),
                    wg::world_mean_frame_ms());
    std::fflush(stdout);
    if (!ran) {
        std::fprintf(stderr, "Wigglings: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
