// The clothing group of the optional patch groups: eight call sites of the game's baby
// renderer that lead to its ball texture, circle, paint-pass, line and polygon routines,
// rewritten to reach the clothing handlers.
#pragma once
#include <cstdint>

#include "patching/call_sites.h"

#include "patching/group_sites.h"

constexpr uint32_t cloth_site_count = clothing_site_count;

// The rows as last checked or written (handlers filled in at installation).
extern CallSitePatch cloth_patches[cloth_site_count];

// Checks the eight rows in order and rewrites them all, or none. Row 1 may also lead to
// the companion's verified circle handler, which is then chained. Sets clothes_ready, or
// records the first failing row in cloth_conflict_site and cloth_conflict_target.
void install_clothing_sites();

// The group's lines in the start-up trace: its result, the chained companion handler and
// any conflict.
void trace_clothing_sites();
