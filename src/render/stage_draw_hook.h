// The replacement for the game's stage draw: brackets the drawing of every actor, gives the
// pixels of toys with palettes of their own to those palettes, takes ownership away from
// what other sprites draw over owned pixels, and completes a screen copy queued during the
// draw.
#pragma once
#include <cstdint>

// Stage::DrawActor(sprite, drawport, v): a method (object in ECX) whose callee removes its
// three stack arguments.
using StageDrawRoutine = void(__thiscall *)(uint32_t self, uint32_t sprite, uint32_t drawport,
                                            uint32_t v);

// The game's routine, reached through its trampoline once the detour is installed.
extern StageDrawRoutine orig_draw;

// Sprite cache: slot (sprite >> 4) & 0xFF remembers the last sprite hashed to it, the first
// word of that sprite object (its class's method table) and its toy palette id.
struct SpriteSlot {
    uint32_t object;
    uint32_t key;
    uint8_t toy_id;   // 0: not a toy with a palette of its own
};

constexpr uint32_t sprite_slots = 256;

extern SpriteSlot sprites[sprite_slots];

constexpr uint32_t sprite_slot(uint32_t sprite) { return (sprite >> 4) & 0xFF; }

// The detour. Calls the game's routine exactly once with the arguments as received.
void __thiscall draw(uint32_t self, uint32_t sprite, uint32_t drawport, uint32_t v);
