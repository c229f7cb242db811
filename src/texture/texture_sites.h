// The texture path of the game build the module knows, as expectations about its bytes:
// the three calls on the way to the conversion, the memory object's three member
// routines, and the recognition digest of the conversion routine; and the walk over the
// game's frames that tells a conversion on that path from others. Platform-free.
#pragma once
#include <cstdint>

#include "patching/site_checks.h"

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

constexpr uint32_t texture_site_count = 7;
constexpr uint32_t texture_convert_row = 0;   // the call that is rewritten

extern const SiteExpectation texture_sites[texture_site_count];

// 1 when the conversion was called by the picture load made by the texture load call, as
// the frames read through `memory` show: the frame at `caller_frame` (its saved frame
// pointer, then its return address) returns to the picture load, and the frame that one
// saved returns to the texture load. 0 when a frame cannot be read or leads elsewhere.
int wgtex_texture_path_call(const CodeSource &memory, uint32_t caller_frame);
