// Counters of the outline ownership correction.
#pragma once
#include <cstdint>

struct OutlineState {
    uint32_t outline_calls;
    uint32_t outline_verified;
    uint32_t outline_rejects;
    uint32_t outline_removed;
    uint32_t outline_restored;
};

extern OutlineState outline_state;
