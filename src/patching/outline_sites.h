// The outline group of the optional patch groups: four call sites of the game's baby
// renderer that lead to its plain and masked composites (outline_call_sites), rewritten to
// reach the outline handlers.
#pragma once
#include <cstdint>

#include "patching/call_sites.h"
#include "patching/group_sites.h"

// The rows as last checked or written.
extern CallSitePatch outline_patches[outline_site_count];

// Checks the four rows in order and rewrites them all, or none; sets outline_installed and
// writes the group's line in the start-up trace.
void install_outline_sites();
