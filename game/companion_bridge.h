// What the game hands the companion "Wigglings+.toy" when it asks it to paint through the
// palette bridge of another module (the companion's export PaintThroughBridge), and what
// the companion answers. Platform-free.
#pragma once
#include <cstdint>

struct BridgeAsk {
    uint32_t record_size;       // the request's first field as the companion sends it
    int32_t left, top, right, bottom;
    int32_t source_x, source_row;
    const uint8_t *pixels;      // 768 bytes a row, the bottom row first
    const uint8_t *remap;       // 256 entries
    const uint32_t *palette;    // 256 colours, or null
    uint32_t palette_set;       // in: the set asked for (0: any); out: as the bridge left it
    int32_t painted;            // out: the bridge's answer
    int32_t reached;            // out: 1 when a bridge of the known version was called
};

// PaintThroughBridge(drawport, ask): returns ask->painted.
using PaintThroughBridgeFn = int32_t(__cdecl *)(uint32_t drawport, BridgeAsk *ask);
