// The game's own palette, from the "PALETTE" bitmap resource of Wigglings.exe as the module
// takes it (a full 256-colour table whose entry 253 is magenta), read from the executable's
// file at the addresses it has once loaded. Platform-free.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "palettes/independent_palette.h"

// 1 with the palette in *stock, or 0 with why in *why.
int stock_from_executable(const std::vector<uint8_t> &exe, palette_t *stock, std::string *why);
