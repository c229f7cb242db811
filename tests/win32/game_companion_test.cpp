// The companion module Wigglings+.toy as other modules find it in memory.
//   game_companion_test KNOWN UNKNOWN-PALETTE WRONG-MARKER CIRCLE CIRCLE-OTHER
//                                                               (the five builds' files)
// This program holds the game's fixed-address code, so the companion's night switch finds
// the live palette at 0x7BE940 as it does in the game.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "game/game.h"
#include "game/game_calls.h"
#include "game/stock_palette.h"
#include "harness.h"
#include "src/clothing/plus_circle.h"
#include "src/patching/recognition_digest.h"

namespace {

const char *paths[5];

constexpr uint32_t circle_site = 0x48D9EB;
constexpr uint32_t game_circle = 0x4A5B8B;

uint32_t call_destination(uint32_t site) {
    const uint8_t *call = reinterpret_cast<const uint8_t *>(uintptr_t(site));
    uint32_t displacement;
    std::memcpy(&displacement, call + 1, 4);
    return call[0] == 0xE8 ? site + 5 + displacement : 0;
}

// The released companion's night palette: each stock colour with red, green and blue scaled
// by 116, 117 and 130 / 256 (rounded), the key colour left magenta. Its recognition digest
// over the blue, green and red bytes of the 256 entries is the value other modules keep.
constexpr uint32_t night_digest = 0x47F424CF;

uint32_t scaled(uint32_t index, uint32_t r, uint32_t g, uint32_t b) {
    uint32_t c = wgpal::stock_colour(index);
    if (index == 253) return c;
    auto ch = [](uint32_t v, uint32_t s) { return (v * s + 128) >> 8; };
    return ch(c >> 16 & 0xFF, r) << 16 | ch(c >> 8 & 0xFF, g) << 8 | ch(c & 0xFF, b);
}

uint32_t le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

uint32_t palette_digest(const uint8_t *palette) {
    uint8_t bgr[768];
    for (int i = 0; i < 256; ++i) std::memcpy(bgr + 3 * i, palette + 4 * i, 3);
    return wgdigest::recognition_digest(bgr, sizeof bgr);
}

struct Build {
    int file;
    uint8_t marker_last;
    uint32_t r, g, b;     // night scales of its palette
    bool known_digest;
};
const Build builds[] = {
    {0, 0x00, 116, 117, 130, true},
    {1, 0x00, 100, 100, 140, false},
    {2, 0x01, 116, 117, 130, true},
};

TEST_CASE(the_digest_of_the_night_palette_as_described) {
    uint8_t palette[1024];
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = scaled(i, 116, 117, 130);
        std::memcpy(palette + 4 * i, &c, 4);
    }
    CHECK_EQ(palette_digest(palette), night_digest);
    CHECK_EQ(scaled(253, 116, 117, 130), 0xFF00FFu);
    CHECK_EQ(scaled(147, 116, 117, 130), 0x455A7Au);   // the stock sky 98C4F0 at night
}

TEST_CASE(each_build_lays_out_marker_state_and_palette) {
    static const uint8_t marker[11] = {0xE8, 0x78, 0xF8, 0xFF, 0xFF, 0x8D, 0x98, 0x00, 0x20, 0x00, 0x00};
    for (const Build &b : builds) {
        CHECK(GetModuleHandleA("Wigglings+.toy") == nullptr);
        HMODULE plus = LoadLibraryA(paths[b.file]);
        CHECK(plus != nullptr);
        if (!plus) continue;
        CHECK(GetModuleHandleA("Wigglings+.toy") == plus);
        const uint8_t *base = reinterpret_cast<const uint8_t *>(plus);
        CHECK_EQ(call_destination(circle_site), game_circle);   // these builds leave it alone

        // A toy module: the four toy exports, no sprite of its own.
        using Export = int(__cdecl *)();
        for (const char *name : {"GetLoadInfo", "GetSprite", "GetFilmstrip", "GetDLLVersion"})
            CHECK(GetProcAddress(plus, name) != nullptr);
        Export sprite = reinterpret_cast<Export>(reinterpret_cast<void *>(GetProcAddress(plus, "GetSprite")));
        if (sprite) CHECK_EQ(sprite(), 0);

        // The image reaches past the palette, with sections adjacent from the headers on.
        const uint8_t *pe = base + le32(base + 0x3C);
        uint32_t image_size = le32(pe + 24 + 56);
        CHECK(image_size > 0x36D500u);
        uint16_t sections = uint16_t(pe[6] | pe[7] << 8);
        uint16_t optional = uint16_t(pe[20] | pe[21] << 8);
        const uint8_t *table = pe + 24 + optional;
        uint32_t expected_rva = 0x1000;
        bool adjacent = true, writable_data = false;
        for (int s = 0; s < sections; ++s) {
            const uint8_t *h = table + 40 * s;
            uint32_t vsize = le32(h + 8), rva = le32(h + 12), flags = le32(h + 36);
            if (rva >= image_size) continue;   // debugging sections are not mapped
            adjacent = adjacent && rva == expected_rva;
            expected_rva = (rva + vsize + 0xFFF) & ~0xFFFu;
            if (rva <= 0x36D000 && rva + vsize >= 0x36D500) writable_data = (flags & 0x80000000u) != 0;
        }
        CHECK(adjacent);
        CHECK(writable_data);

        std::vector<uint8_t> want(marker, marker + 11);
        want[10] = b.marker_last;
        CHECK(std::memcmp(base + 0x36B803, want.data(), 11) == 0);

        const uint8_t *palette = base + 0x36D100;
        bool entries = true;
        for (uint32_t i = 0; i < 256; ++i) entries = entries && le32(palette + 4 * i) == scaled(i, b.r, b.g, b.b);
        CHECK(entries);
        CHECK_EQ(palette_digest(palette) == night_digest, b.known_digest);

        // Night: the state word is non-zero and the game's live palette is the night
        // palette; day: both back.
        volatile const uint32_t *state = reinterpret_cast<volatile const uint32_t *>(base + 0x36D000);
        for (uint32_t i = 0; i < 256; ++i) wg::set_live_colour(i, wgpal::stock_colour(i));
        using SetState = void(__cdecl *)(uint32_t);
        SetState set = reinterpret_cast<SetState>(reinterpret_cast<void *>(GetProcAddress(plus, "SetNightState")));
        CHECK(set != nullptr);
        CHECK_EQ(*state, 0u);
        if (set) {
            set(1);
            CHECK_EQ(*state, 1u);
            CHECK(std::memcmp(wg::live_palette(), palette, 1024) == 0);
            CHECK_EQ(wg::live_colour(147), scaled(147, b.r, b.g, b.b));
            set(0);
            CHECK_EQ(*state, 0u);
            bool day = true;
            for (uint32_t i = 0; i < 256; ++i) day = day && wg::live_colour(i) == wgpal::stock_colour(i);
            CHECK(day);
        }
        FreeLibrary(plus);
    }
}

// The builds that draw the game's clothing circles: loaded, they point the game's circle
// call at their handler, whose 1128 bytes give the digest other modules keep (the supported
// build) or another one; the handler draws through the game's circle routine when given the
// frame of the game routine that called it.
TEST_CASE(the_circle_builds_take_the_circle_call_site_and_draw_through_their_handler) {
    wg::install_dispatch();
    uint8_t game_call[5];
    std::memcpy(game_call, reinterpret_cast<const void *>(uintptr_t(circle_site)), 5);
    CHECK_EQ(call_destination(circle_site), game_circle);
    for (int file = 3; file <= 4; ++file) {
        HMODULE plus = LoadLibraryA(paths[file]);
        CHECK(plus != nullptr);
        if (!plus) continue;
        const uint32_t base = uint32_t(uintptr_t(plus));
        const uint32_t handler = base + plus_circle_offset;
        CHECK_EQ(call_destination(circle_site), handler);
        const uint32_t digest = wgdigest::recognition_digest(
            reinterpret_cast<const uint8_t *>(uintptr_t(handler)), plus_circle_size);
        CHECK_EQ(digest == plus_circle_digest, file == 3);

        Drawport *port = wg::drawport_create(32, 32, 147);
        DrawBlock block{};
        block.box = {4, 4, 13, 13};
        block.index = 60;
        CHECK_EQ(wgcall::site_circle(port, &block), 1);   // through the game's call site
        const uint8_t *centre = port->bits + size_t(32 - 1 - 8) * port->row_bytes + 8;
        CHECK_EQ(*centre, 60);
        // Given another frame, the inner routine draws nothing.
        using Inner = int(__cdecl *)(Drawport *, DrawBlock *, uint32_t);
        const Inner inner = reinterpret_cast<Inner>(uintptr_t(handler + plus_circle_inner));
        uint32_t frame[3] = {0, 0, 0};
        block.index = 61;
        CHECK_EQ(inner(port, &block, uint32_t(uintptr_t(frame))), 0);
        CHECK_EQ(*centre, 60);
        frame[2] = uint32_t(uintptr_t(&block));   // the caller's first argument: the block
        CHECK_EQ(inner(port, &block, uint32_t(uintptr_t(frame))), 1);
        CHECK_EQ(*centre, 61);
        wg::drawport_destroy(port);
        FreeLibrary(plus);
        // The game's call again, for the next build.
        DWORD previous = 0;
        void *site = reinterpret_cast<void *>(uintptr_t(circle_site));
        CHECK(VirtualProtect(site, 5, PAGE_EXECUTE_READWRITE, &previous));
        std::memcpy(site, game_call, 5);
        VirtualProtect(site, 5, previous, &previous);
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 6) {
        std::printf("usage: game_companion_test KNOWN UNKNOWN-PALETTE WRONG-MARKER CIRCLE "
                    "CIRCLE-OTHER\n");
        return 2;
    }
    for (int i = 0; i < 5; ++i) paths[i] = argv[i + 1];
    return harness::run_all();
}
