// The three handlers of a camera call: the detour on the game's camera routine, which runs
// it against a private pair of planes and hands back the 24-bit photo; the wrapper of the
// call through which the camera draws a sprite, which attributes the pixels of toys with
// palettes of their own; and the call that makes the 8-bit DIB, after which the 24-bit
// photo is composed. Babies drawn by the camera are attributed by the baby draw hook.
#pragma once
#include <cstdint>

// Camera::Draw(a1, rect*, background flag*): a method (object in ECX) whose callee removes
// its three stack arguments; returns the photo's global memory handle.
using CameraRoutine = uint32_t(__thiscall *)(uint32_t camera, uint32_t a1, uint32_t rect,
                                             uint32_t background);

// Drawport::MakeDib(crop rect*): a method (object in ECX) with one stack argument.
using MakeDibRoutine = uint32_t(__thiscall *)(uint32_t drawport, uint32_t crop);

// A sprite's draw method (entry 0x84 of its method table): (a1, a2, drawport, a4).
using SpriteDrawRoutine = int(__thiscall *)(uint32_t sprite, uint32_t a1, uint32_t a2,
                                            uint32_t drawport, uint32_t a4);

constexpr uint32_t camera_port_offset = 0x0C;   // the camera object's drawport
constexpr uint32_t sprite_draw_offset = 0x84;   // a sprite's draw method in its table
constexpr uint32_t camera_planes_size = 0x10E0000;   // private indices, then owners

// The game's camera routine, reached through its trampoline once the detour is installed.
extern CameraRoutine orig_photo_draw;

// The camera detour: same object, arguments, result and stack clean-up as the game's routine.
uint32_t __thiscall photo_draw(uint32_t camera, uint32_t a1, uint32_t rect, uint32_t background);

// Reached from the rewritten sprite call with the sprite object (ECX), its method table
// (EDX) and the call's four stack arguments, which it removes; calls the sprite's draw
// method itself.
int __attribute__((fastcall)) photo_sprite(uint32_t sprite, uint32_t methods, uint32_t a1,
                                           uint32_t a2, uint32_t drawport, uint32_t a4);

// Reached from the rewritten DIB call with the drawport (ECX) and the crop rectangle's
// address; returns what the game's routine returns.
uint32_t __thiscall photo_make(uint32_t drawport, uint32_t crop);

// Releases the camera gate.
void photo_unlock();
