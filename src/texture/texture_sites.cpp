/*
 * Holds the bytes and digest that the texture path must show before its conversion call is
 * rewritten, and a later test of who called that conversion. The table is checked once at install;
 * the frame walk runs at each conversion and reads the game's stack only through the given reader.
 */
#include "texture/texture_sites.h"

namespace {

constexpr uint8_t conversion_call[] = {0xE8, 0xF9, 0x04, 0x00, 0x00};
constexpr uint8_t picture_load_call[] = {0xE8, 0x7B, 0x02, 0x00, 0x00};
constexpr uint8_t texture_load_call[] = {0xE8, 0xE1, 0x1E, 0xFB, 0xFF};
// Shared by three rows, so a match does not tell those routines apart.
constexpr uint8_t memory_method[] = {0x55, 0x8B, 0xEC, 0x51, 0x89, 0x4D, 0xFC, 0x8B};

}  // namespace

// The conversion call must stay at index texture_convert_row (0): the installer takes the address
// to patch and the bytes to put back from that row.
const SiteExpectation texture_sites[texture_site_count] = {
    {Expect::bytes, texture_site::convert_call, sizeof conversion_call, conversion_call, 0,
     "conversion call"},
    {Expect::bytes, texture_site::picture_call, sizeof picture_load_call, picture_load_call, 0,
     "picture load call"},
    {Expect::bytes, texture_site::texture_call, sizeof texture_load_call, texture_load_call, 0,
     "texture load call"},
    {Expect::bytes, texture_site::mem_size, sizeof memory_method, memory_method, 0,
     "memory object size routine"},
    {Expect::bytes, texture_site::mem_lock, sizeof memory_method, memory_method, 0,
     "memory object lock routine"},
    {Expect::bytes, texture_site::mem_unlock, sizeof memory_method, memory_method, 0,
     "memory object unlock routine"},
    {Expect::digest, texture_site::convert, texture_site::convert_length, nullptr,
     texture_site::convert_digest, "conversion routine"},
};

int wgtex_texture_path_call(const CodeSource &memory, uint32_t caller_frame) {
    if (memory.read == nullptr || caller_frame == 0) return 0;
    uint32_t frame[2] = {0, 0};   // saved frame pointer, return address
    // A return address is the call's address plus its 5 bytes: 0x4ACB0C + 5 = 0x4ACB11.
    if (!memory.read(memory.context, caller_frame, frame, sizeof frame) ||
        frame[1] != texture_site::picture_return || frame[0] == 0)
        return 0;
    uint32_t outer[2] = {0, 0};
    return memory.read(memory.context, frame[0], outer, sizeof outer) &&
           outer[1] == texture_site::texture_return;
}
