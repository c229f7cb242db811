// Checks and rewrites of game code beyond entry detours: a 5-byte call site verified
// against the routine it must lead to, and a block of bytes replaced only where it holds
// exactly what is expected, with the instruction cache flushed.
#pragma once
#include <cstdint>

#include "patching/patch_state.h"

// Reads the 5 bytes at patch->site into patch->saved (guarded) and checks that they are a
// relative call leading to patch->expected. `destination` (when given) receives where the
// call leads, or 0 when the site is unreadable or holds no relative call. 1 or 0.
int call_site_check(CallSitePatch *patch, uint32_t *destination);

// Replaces the `length` (1..256) bytes at `address` with `replacement` when they equal
// `expected`: makes them writable, copies, flushes the instruction cache, and puts the
// previous protection back. If the flush fails, `expected` is copied back (and flushed
// again). 1 when the replacement is in place and flushed; 0 with the bytes as they were
// when the read, the comparison or the protection change fails.
int code_block_replace(uint32_t address, const uint8_t *expected, const uint8_t *replacement,
                       uint32_t length);
