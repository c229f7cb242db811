// Counters of the indexed texture import.
#pragma once
#include <cstdint>

struct TextureState {
    uint32_t texture_calls;
    uint32_t texture_rejects;
    uint32_t texture_no_match;
    uint32_t texture_matches;
    uint32_t texture_pixels;
    uint32_t texture_last_id;
};

extern TextureState texture_state;
