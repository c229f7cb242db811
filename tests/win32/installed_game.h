// Shared by the Windows programs that hold the stand-in game's code at 0x400000 with the
// module's code installed in process: a work folder for the module's trace and log, the
// game started, the installation run on the calling thread, babies of the registry; and
// fresh render planes between cases.
#pragma once
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "entry/entry_state.h"
#include "entry/trace_log.h"
#include "game/game.h"
#include "harness.h"
#include "palettes/identity_state.h"
#include "patching/render_install.h"
#include "render/render_arena.h"
#include "render/render_state.h"
#include "render/stage_draw_hook.h"
#include "test_files.h"
#include "../reference/span_reference.h"

// Makes a work folder (its name starting with `prefix`) for the module's trace and log,
// with the game's folders of toys, palettes and garments below it, and starts the game with
// a screen of width x height. The folder, or "" with the reason printed.
inline std::string start_game_in_folder(const char *prefix, int width, int height) {
    const std::string work = make_work_folder(prefix);
    for (const char *folder : {"\\Resource", "\\Resource\\Toyz", "\\Resource\\Palettes", "\\Resource\\Clothes"})
        CreateDirectoryA((work + folder).c_str(), nullptr);
    std::strcpy(entry_state.root, (work + "\\").c_str());
    std::strcpy(entry_state.logpath, (work + "\\module.log").c_str());
    std::strcpy(trace_log_state.startup_path, (work + "\\trace.txt").c_str());
    std::strcpy(trace_log_state.fallback_path, (work + "\\trace.txt").c_str());
    if (const char *problem = wg::game_start(width, height)) {
        std::printf("game start failed: %s\n", problem);
        return "";
    }
    return work;
}

// Installs the module's hooks on this thread, as the game's first GetLoadInfo does; false
// with the trace printed.
inline bool install_module(const std::string &work) {
    entry_state.thread_id = GetCurrentThreadId();
    if (install_render_hooks()) return true;
    std::printf("installation failed:\n%s\n", read_file(work + "\\trace.txt").c_str());
    return false;
}

// The lines that `run` adds to the module's trace.
inline std::string traced_by(void (*run)()) {
    const std::string before = read_file(trace_log_state.startup_path);
    run();
    return read_file(trace_log_state.startup_path).substr(before == "<missing>" ? 0 : before.size());
}

// A baby of the registry, as the save index leaves it: its name, its palette id (0: stock)
// and whether saves of another baby have the same name.
inline void add_registry(const char *name, uint8_t palette_id, uint8_t ambiguous = 0) {
    RegistryEntry &e = identity_state.registry[identity_state.registry_count++];
    std::memset(&e, 0, sizeof e);
    std::strcpy(e.name, name);
    e.palette_id = palette_id;
    e.ambiguous = ambiguous;
}

// New render planes and an empty sprite cache; the spare allocation is kept.
inline void fresh_render_state() {
    uint8_t *spare = render_state.spare_arena;
    free_buffers();
    render_state = {};
    CHECK(alloc_buffers());
    render_state.spare_arena = spare;
    if (spare) {
        render_state.spare_indices = spare;
        render_state.spare_owner = spare + plane_capacity;
    }
    std::memset(sprites, 0, sizeof sprites);
}

// Every owned pixel of each row lies inside its column span, and the row range holds them.
inline bool spans_hold_owners() {
    const RenderState &s = render_state;
    const int32_t w = s.layout.width, h = s.layout.height;
    return spans_hold({s.owner, size_t(w) * size_t(h)}, w, h, s.actor_rows, {s.columns, size_t(h)});
}
