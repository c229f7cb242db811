// Another copy of this module (the same build under another file name, say "Chromaweavers -
// Copy.toy") that has installed its hooks in the process. The game's stage draw entry then
// jumps into that copy, exactly where the copy keeps its stage draw handler.
#pragma once
#include <windows.h>

// 1 with the other copy's file name (UTF-8) in `file` (path_capacity bytes), and its
// handle in `*live` when `live` is given, when the game's stage draw entry jumps into a
// module other than `self` and the game, at the offset from its base at which `self` keeps
// its own stage draw handler, and that module exports GetLoadInfo at `self`'s offset too.
// 0 otherwise (`file` and `*live` untouched).
int active_copy(HMODULE self, char *file, HMODULE *live = nullptr);
