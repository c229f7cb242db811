/*
 * Installs three detours as one group, with adopt_trampoline storing each trampoline in the typed
 * pointer for its routine. The group's single result becomes chair_installed, which
 * trace_chair_detours turns into a log line, so installation must come first.
 */
#include "patching/chair_detours.h"

#include <cstdint>

#include "chair/chair_hooks.h"
#include "entry/trace_log.h"
#include "patching/native_detour_win32.h"
#include "patching/patch_state.h"

namespace {

constexpr uint32_t chair_hook_count = 3;

const DetourSpec chair_detours[chair_hook_count] = {
    {6, reinterpret_cast<const void *>(&chair_key)},
    {7, reinterpret_cast<const void *>(&chair_plain)},
    {8, reinterpret_cast<const void *>(&chair_film)},
};

// The cases must keep the order of chair_detours: k = 1 is the row of kind 7 with chair_plain, so
// its trampoline goes to orig_plaincopy.
void adopt_trampoline(uint32_t k) {
    uint8_t *trampoline = chair_hooks[k].trampoline;
    switch (k) {
    case 0: orig_keycopy = reinterpret_cast<KeyCopyRoutine>(trampoline); break;
    case 1: orig_plaincopy = reinterpret_cast<PlainCopyRoutine>(trampoline); break;
    case 2: orig_film = reinterpret_cast<FilmRoutine>(trampoline); break;
    }
}

}  // namespace

void install_chair_detours() {
    patch_state.chair_installed = uint32_t(
        install_detour_group(chair_hooks, chair_detours, chair_hook_count, adopt_trampoline, nullptr));
}

void trace_chair_detours() {
    startup(patch_state.chair_installed ? "Shared filmstrip and pixel copy entry hooks installed\r\n"
                                        : "Shared foreground hooks unavailable\r\n",
            0);
}
