// The painting interface exported for companion modules.
#pragma once
#include <cstdint>

constexpr uint32_t palette_bridge_version = 0x0023000B;

extern "C" {
int32_t PaintVuzidovevPaletteV1(uint32_t drawport, void *request);
uint32_t PaletteBridgeVersion();
}
