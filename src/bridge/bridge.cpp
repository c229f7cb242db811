#include "bridge/bridge.h"

// Painting is not offered yet: every request is refused.
extern "C" int32_t PaintVuzidovevPaletteV1(uint32_t, void *) { return 0; }

extern "C" uint32_t PaletteBridgeVersion() { return palette_bridge_version; }
