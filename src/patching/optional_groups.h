// The optional patch groups, installed after the three essential detours: clothing call
// sites, high-chair detours, outline call sites, camera hooks and the texture call site.
// Each group is verified whole before anything is written and installed whole or not at
// all; a failed group only disables its own feature and never stops the start-up.
#pragma once

// Runs every group in the installation's order, on the game's main thread, while `active`
// is still 0.
void install_optional_groups();
