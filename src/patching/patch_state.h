// Installation flags of the render hooks and the optional patch groups.
#pragma once
#include <cstdint>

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
};

extern PatchState patch_state;
