// Installation flags of the render hooks and the optional patch groups, and the detour records.
#pragma once
#include <cstdint>

#include "patching/call_sites.h"
#include "patching/detour_bytes.h"
#include "patching/page_checks.h"

struct PatchState {
    uint32_t active;                 // 1 once every hook is in place
    uint32_t texture_hook;
    uint32_t photo_installed;
    uint32_t photo_selection_hook;
    uint32_t photo_toy_hook;
    uint32_t chair_installed;
    uint32_t outline_installed;
    uint32_t clothes_ready;
    uint32_t cloth_conflict_site;    // clothing call site whose check failed
    uint32_t cloth_conflict_target;  // call destination found there, 0 if none
    PageChecks page_checks;          // pages found readable in the hook call open now
};

extern PatchState patch_state;

// One detoured game routine (see native_detour_win32.h). Starts all zero.
struct DetourRecord {
    uint32_t target;               // entry of the game routine
    uint32_t replacement;          // handler the entry jumps to
    uint8_t *trampoline;           // saved prologue + jump back; null until installed
    uint8_t saved[saved_capacity]; // prologue bytes found at target (first `length` used)
    uint8_t length;                // 5..9
    uint8_t installed;             // 1 while the jump is in place
};

// Stage draw, BabySprite::Draw, XCopyBits.
extern DetourRecord hooks[3];
// Key-colour copy loop, plain copy loop, filmstrip routine.
extern DetourRecord chair_hooks[3];
// Camera draw routine.
extern DetourRecord photo_draw_hook;

// The camera's DIB call: 0x4F67D6, leading to 0x47C946.
extern CallSitePatch photo_make_patch;
