// The outline group of the optional patch groups: four call sites of the game's baby
// renderer that lead to its plain and masked composites, rewritten to reach the outline
// handlers.
#pragma once
#include <cstdint>

#include "patching/call_sites.h"

constexpr uint32_t outline_site_count = 4;

// The rows as last checked or written.
extern CallSitePatch outline_patches[outline_site_count];

// Checks the four rows in order and rewrites them all, or none; sets outline_installed and
// writes the group's line in the start-up trace.
void install_outline_sites();
