// Counters of the outline ownership correction.
#pragma once
#include <cstdint>

struct OutlineState {
    uint32_t outline_calls;
    uint32_t outline_verified;
    uint32_t outline_rejects;
    uint32_t outline_removed;
    uint32_t outline_restored;

    // Scope of the baby draw whose outline composites are recorded.
    int32_t outline_ready;      // a composite of this draw was recorded
    int32_t outline_invalid;    // a composite of this draw failed verification
};

extern OutlineState outline_state;
