// The replacement for the game's BabySprite::Draw: inside a bracketed stage or camera draw
// it identifies the baby by the name the game keeps in the sprite object, snapshots the
// drawport around the game's own drawing and gives the changed pixels the baby's palette id.
#pragma once
#include <cstdint>

// BabySprite::Draw(a1, a2, drawport, a4): a method (object in ECX) whose callee removes
// its four stack arguments.
using BabyDrawRoutine = int(__thiscall *)(uint32_t self, uint32_t a1, uint32_t a2,
                                          uint32_t drawport, uint32_t a4);

// The game's routine, reached through its trampoline once the detour is installed.
extern BabyDrawRoutine orig_baby;

constexpr uint32_t name_window_offset = 0x3B51;   // name window in the baby sprite object
constexpr uint32_t name_window_size = 96;

// The detour. Calls the game's routine exactly once with the arguments as received and
// returns its result on every path.
int __thiscall baby(uint32_t self, uint32_t a1, uint32_t a2, uint32_t drawport, uint32_t a4);

// Reads the name window of the baby object at `self` into `window`: the whole window in
// one guarded read, or else byte by byte up to the first unreadable byte. Returns the
// number of bytes obtained (0..96).
uint32_t read_name_window(uint32_t self, uint8_t *window);

// Finds the registry entry of the baby from the `n` window bytes and returns its palette
// id (0 for stock colours). Counts exact_matches, nearby_matches or name_fail, and lists
// an unidentified baby once in `unknown` while there is room.
uint8_t identify_baby(uint32_t self, const uint8_t *window, uint32_t n);
