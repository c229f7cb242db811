#include "patching/chair_detours.h"

#include <cstdint>

#include "chair/chair_hooks.h"
#include "entry/trace_log.h"
#include "patching/native_detour_win32.h"
#include "patching/patch_state.h"

namespace {

constexpr uint32_t chair_hook_count = 3;

struct ChairDetour {
    uint32_t kind;   // entry-signature kind of the game routine
    const void *handler;
};

const ChairDetour chair_detours[chair_hook_count] = {
    {6, reinterpret_cast<const void *>(&chair_key)},
    {7, reinterpret_cast<const void *>(&chair_plain)},
    {8, reinterpret_cast<const void *>(&chair_film)},
};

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
    patch_state.chair_installed = 0;
    for (uint32_t k = 0; k < chair_hook_count; ++k)
        if (!wg15_setup_detour(&chair_hooks[k], chair_detours[k].kind, chair_detours[k].handler))
            return;
    for (uint32_t k = 0; k < chair_hook_count; ++k) {
        if (!wg15_install_detour(&chair_hooks[k])) {
            for (uint32_t j = k; j-- > 0;) wg15_remove_detour(&chair_hooks[j]);
            return;
        }
        adopt_trampoline(k);
    }
    patch_state.chair_installed = 1;
}

void trace_chair_detours() {
    startup(patch_state.chair_installed ? "Shared filmstrip and pixel copy entry hooks installed\r\n"
                                        : "Shared foreground hooks unavailable\r\n",
            0);
}
