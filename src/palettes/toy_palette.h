// Toy palettes: tells, for an address inside a loaded module, whether that module is a toy
// with a palette of its own, and loads that palette on first sight (toy_state). The
// platform-free file rules are in toy_files.h.
#pragma once
#include <cstdint>

#include "palettes/toy_files.h"

// Palette id (1..80) of the toy module holding the address key; 0 for anything else.
uint32_t resolve_toy(uint32_t key);
