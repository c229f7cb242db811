// Detours of game routines and rewrites of 5-byte call sites. A detour replaces the first
// whole instructions of a game routine with a jump to a module handler and keeps a
// trampoline that replays them, through which the handler still runs the game's routine.
#pragma once
#include <cstdint>

#include "patching/patch_state.h"

// Fills an unused record for entry `kind` (1..10) after checking the live prologue.
int wg15_setup_detour(DetourRecord *record, uint32_t kind, const void *replacement);

// Builds the trampoline and writes the jump; on any failure the game's code is as before.
int wg15_install_detour(DetourRecord *record);

// Puts the saved prologue back; the trampoline stays valid and the record is spent.
int wg15_remove_detour(DetourRecord *record);

// One detour of a group: the entry-signature kind of the game routine and its handler.
struct DetourSpec {
    uint32_t kind;
    const void *handler;
};

// The pass of install_detour_group that failed.
enum class DetourGroupFault : uint8_t { none, setup, install };

// Sets up records[k] for specs[k] (k < count), then installs them in order, calling
// adopt(k) after each install; when one fails, those installed before it are removed, last
// first. 1 when all are installed; `fault` (which may be null) says which pass failed.
int install_detour_group(DetourRecord *records, const DetourSpec *specs, uint32_t count,
                         void (*adopt)(uint32_t), DetourGroupFault *fault);

// Writes `length` code bytes at `address`: makes them writable, copies, flushes the
// instruction cache and puts the previous protection back. 1 when they were written and
// flushed; 0 with nothing written when the protection change fails. The bytes are not read
// back.
int code_write(uint32_t address, const uint8_t *bytes, uint32_t length);

// code_write, except that when the flush fails `original` (when not null) is written back and
// flushed before the previous protection is put back, so that the game keeps its own bytes
// even when no further protection change would be granted.
int code_write_or_undo(uint32_t address, const uint8_t *bytes, const uint8_t *original,
                       uint32_t length);

// code_write_or_undo of the 5 bytes of a call-site rewrite at `site`: a write that cannot be
// confirmed puts `original` (the site's bytes before it, or null) back in the same
// protection change.
int cloth_patch_write(uint32_t site, const uint8_t *bytes, const uint8_t *original);
