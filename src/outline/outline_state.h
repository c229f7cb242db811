// Counters of the outline ownership correction, and the composites recorded in the baby
// draw in progress.
#pragma once
#include <cstdint>

#include "render/render_types.h"

struct OutlineState {
    uint32_t outline_calls;
    uint32_t outline_verified;
    uint32_t outline_rejects;
    uint32_t outline_removed;
    uint32_t outline_restored;

    // Scope of the baby draw whose outline composites are recorded.
    int32_t outline_ready;      // a composite of this draw was recorded
    int32_t outline_invalid;    // a composite of this draw failed verification
    Transfer outline_rect;      // the first recorded composite, clipped; later ones match it
    PortLayout outline_actor;   // the stage layout of that draw, as snapshotted before it

    // The mark planes, one block made at the first recorded composite and kept: a mark per
    // pixel of outline_rect (packed, its width a row) and the index drawn where it is 2.
    uint8_t *outline_mask;
    uint8_t *outline_values;
};

extern OutlineState outline_state;
