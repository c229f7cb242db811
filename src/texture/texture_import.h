// Indexed texture import: the game converts a loaded texture's pixels to indices of its
// screen palette; when the texture's colour table is exactly one of the custom palettes, the
// picture's own indices 10..245 are written back over the converted pixels, so that the
// texture keeps the index layout its palette colours.
#pragma once
#include <cstdint>

// The game build's texture path and the recognition digest of its conversion routine.
namespace texture_site {
constexpr uint32_t convert_call = 0x4ACE96;         // call 0x4AD394, rewritten
constexpr uint32_t picture_call = 0x4ACB0C;         // call 0x4ACD8C
constexpr uint32_t picture_return = 0x4ACB11;
constexpr uint32_t texture_call = 0x4FABF2;         // call 0x4ACAD8
constexpr uint32_t texture_return = 0x4FABF7;
constexpr uint32_t mem_size = 0x4120A0;             // MemObject::Size()
constexpr uint32_t mem_lock = 0x47E897;             // MemObject::Lock(0, 0) -> data
constexpr uint32_t mem_unlock = 0x47E916;           // MemObject::Unlock()
constexpr uint32_t convert = 0x4AD394;              // Convert(destination, memory object)
constexpr uint32_t convert_length = 807;
constexpr uint32_t convert_digest = 0x67CB999C;
}  // namespace texture_site

// Checks the texture path's bytes and the conversion routine's digest, then rewrites the
// conversion call to reach texture_convert and reads it back. 1 when the call is in place;
// 0 with the game's code as it was.
int texture_install();

// The replacement for the call of the game's conversion (cdecl, two arguments): runs the
// game's conversion, then, for a texture loaded through the texture load call, writes back
// the picture's own indices when its colour table is one of the custom palettes.
extern "C" void __cdecl texture_convert(uint32_t destination, uint32_t memory_object);

// The work of texture_convert after the game's conversion; `caller_frame` is the frame
// pointer of the routine that made the conversion call.
extern "C" void __cdecl texture_restore(uint32_t destination, uint32_t memory_object,
                                        uint32_t caller_frame);
