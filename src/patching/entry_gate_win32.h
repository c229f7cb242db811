// Recognising the game build before any of its code is changed: the signature test, the
// build gate over the three essential entries, and the diagnostic written when it refuses.
#pragma once
#include <cstdint>

#include "patching/site_checks.h"

// The running game's bytes, read through the guarded read.
extern const CodeSource game_memory;

// Base of the process's main module (the game executable), from GetModuleHandleA(null).
uint32_t game_base();

// Guarded read of `length` (1..8) bytes at `address`; 1 only if it succeeded and every byte
// equals `expected`.
int sig(uint32_t address, const uint8_t *expected, uint32_t length);

// Appends to the report buffer the comparison of one entry point with its expected bytes,
// and the destination and module of a relative call or jump found there. Returns 1 when
// the entry was read, 0 when it was not (or the arguments are unusable: nothing appended).
int entry_diagnostic(uint32_t address, const uint8_t *expected, uint32_t length);

// 1 when the game executable is loaded at 0x400000 and the entries of kinds 1, 5 and 2
// carry their expected bytes (checked in that order, stopping at the first mismatch).
int build_gate();

// Empties the report buffer and fills it with the executable's base and the entry
// diagnostics of the gated kinds, in gate order, for the start-up trace.
void gate_diagnostic();
