// The high-chair hooks: the game's filmstrip routine and its two copy loops, detoured. While
// a filmstrip call is in progress the copies it makes are examined: inside a captured baby
// draw every pixel they wrote is recorded in the chair planes (marked as the tray's when the
// call came from "High Chair.toy"), and on a stage that holds owned pixels the pixels they
// wrote lose their owners.
#pragma once
#include <cstdint>

// The game routines, as the handlers see them.
using FilmRoutine = void(__thiscall *)(uint32_t sprite, uint32_t frame, uint32_t drawport,
                                       uint32_t v1, uint32_t v2, uint32_t v3, uint32_t flags);
using PlainCopyRoutine = void(__cdecl *)(uint32_t source, uint32_t destination, int32_t w,
                                         int32_t h, int32_t source_skip,
                                         int32_t destination_skip, int32_t direction);
using KeyCopyRoutine = void(__cdecl *)(uint32_t source, uint32_t destination, uint32_t key,
                                       int32_t w, int32_t h, int32_t source_skip,
                                       int32_t destination_skip, int32_t direction);

// Trampolines into the game's routines, set by the installation.
extern FilmRoutine orig_film;
extern PlainCopyRoutine orig_plaincopy;
extern KeyCopyRoutine orig_keycopy;

// The game's call site whose filmstrip calls are always tracked: its return address.
constexpr uint32_t game_film_site = 0x62EA74;

// The handlers, with the conventions of the routines they replace.
void __thiscall chair_film(uint32_t sprite, uint32_t frame, uint32_t drawport, uint32_t v1,
                           uint32_t v2, uint32_t v3, uint32_t flags);
void __cdecl chair_plain(uint32_t source, uint32_t destination, int32_t w, int32_t h,
                         int32_t source_skip, int32_t destination_skip, int32_t direction);
void __cdecl chair_key(uint32_t source, uint32_t destination, uint32_t key, int32_t w, int32_t h,
                       int32_t source_skip, int32_t destination_skip, int32_t direction);

// 1 when the address lies in a module whose file name is "High Chair.toy" (letters A..Z
// compared without case). The last address asked is answered from memory.
int is_high_chair_caller(uint32_t return_address);

// Examines one copy of the filmstrip call in progress (key -1 for the plain loop): the
// copy loop's arguments, after the loop ran. The copy hooks call it only on the game's
// thread while a filmstrip call has a drawport to watch (chair_port).
void chair_mark(uint32_t source, uint32_t destination, int32_t key, int32_t w, int32_t h,
                int32_t source_skip, int32_t destination_skip, int32_t direction);
