// State of the palette bridge: the palette sets it made and its underlay buffers.
#pragma once
#include <cstdint>

#include "bridge/pawlets_core.h"
#include "palettes/palette_table.h"

// Records, per stage pixel of one owner plane, the index that lay under a bridge paint.
struct Underlay {
    const uint8_t *plane;   // the owner plane it belongs to; null while unused
    uint8_t *buffer;        // committed memory, made on first need
    uint32_t capacity;      // bytes
};

struct BridgeState {
    uint32_t pawlets_count;                          // palette sets made, at most 8
    uint8_t pawlets_ids[max_palette_sets];           // first id b of each, in creation order
    uint8_t pawlets_palette_owner[palette_slots + 1];  // 1 for every palette id of a set
    Underlay pawlets_underlays[2];                   // the owner plane can be exchanged
};

extern BridgeState bridge_state;
