// A block of game code replaced only where it holds exactly what is expected, with the
// instruction cache flushed.
#pragma once
#include <cstdint>


// Replaces the `length` (1..256) bytes at `address` with `replacement` when they equal
// `expected`: makes them writable, copies, flushes the instruction cache, and puts the
// previous protection back. If the flush fails, `expected` is copied back (and flushed
// again) before the protection is put back. 1 when the replacement is in place and flushed; 0 with the bytes as they were
// when the read, the comparison or the protection change fails.
int code_block_replace(uint32_t address, const uint8_t *expected, const uint8_t *replacement,
                       uint32_t length);
