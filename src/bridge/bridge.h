// The painting interface exported for companion modules.
#pragma once
#include <cstdint>

constexpr uint32_t palette_bridge_version = 0x0023000B;

// Unties the underlay buffers from an owner plane inside the `size` bytes at `block`,
// which are about to be freed (the planes of a surface that goes away); the buffers stay
// for the planes that come next.
void release_underlays_in(const uint8_t *block, uint32_t size);

extern "C" {
int32_t PaintVuzidovevPaletteV1(uint32_t drawport, void *request);
uint32_t PaletteBridgeVersion();
}
