// A game folder for the palette tool's tests: a Wigglings.exe that holds the game's palette
// as its "PALETTE" bitmap resource (a PE32 image with one resource section), the game's
// folders, and the stock palette as the tool reads it.
#pragma once
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../../game/stock_palette.h"
#include "../../tools/bmp_writer.h"
#include "palettes/independent_palette.h"

namespace palette_test {

inline palette_t stock() {
    palette_t p{};
    for (uint32_t i = 0; i < 256; ++i) p[i] = wgpal::stock_colour(i);
    return p;
}

// A PE32 file for i386 at 0x400000 whose resource section (at 0x2000) holds one resource of
// type "BMP" named "PALETTE": `bitmap`, a whole BMP file, which is how the module reads the
// game's palette resource.
inline std::vector<uint8_t> executable(const std::vector<uint8_t> &bitmap) {
    using bmp_writer::put16;
    using bmp_writer::put32;
    constexpr uint32_t pe = 0x80, optional = pe + 24, table = optional + 224, headers = 0x400;
    const uint32_t data_at = 0x100, raw = (data_at + uint32_t(bitmap.size()) + 0x1FF) & ~0x1FFu;
    std::vector<uint8_t> r(raw, 0);
    const auto dir = [&](uint32_t at, uint32_t named, uint32_t ids) { put16(r, at + 12, named), put16(r, at + 14, ids); };
    const auto entry = [&](uint32_t at, uint32_t id, uint32_t target) { put32(r, at, id), put32(r, at + 4, target); };
    const auto string = [&](uint32_t at, const char *text) {
        put16(r, at, uint32_t(std::strlen(text)));
        for (size_t i = 0; text[i]; ++i) put16(r, at + 2 + 2 * uint32_t(i), uint8_t(text[i]));
    };
    dir(0x00, 1, 0);
    entry(0x10, 0x80000000u | 0xC0, 0x80000000u | 0x18);   // type "BMP"
    dir(0x18, 1, 0);
    entry(0x28, 0x80000000u | 0xD0, 0x80000000u | 0x30);   // name "PALETTE"
    dir(0x30, 0, 1);
    entry(0x40, 0x409, 0x48);                               // language -> data entry
    put32(r, 0x48, 0x2000 + data_at);
    put32(r, 0x4C, uint32_t(bitmap.size()));
    string(0xC0, "BMP");
    string(0xD0, "PALETTE");
    std::memcpy(&r[data_at], bitmap.data(), bitmap.size());

    std::vector<uint8_t> b(headers, 0);
    b[0] = 'M';
    b[1] = 'Z';
    put32(b, 0x3C, pe);
    std::memcpy(&b[pe], "PE\0\0", 4);
    put16(b, pe + 4, 0x014C);
    put16(b, pe + 6, 1);
    put16(b, pe + 20, 224);
    put16(b, pe + 22, 0x0103);
    put16(b, optional, 0x010B);
    put32(b, optional + 28, 0x400000);
    put32(b, optional + 32, 0x1000);
    put32(b, optional + 60, headers);
    put32(b, optional + 92, 16);
    put32(b, optional + 96 + 16, 0x2000);
    put32(b, optional + 100 + 16, raw);
    std::memcpy(&b[table], ".rsrc", 5);
    put32(b, table + 8, raw);
    put32(b, table + 12, 0x2000);
    put32(b, table + 16, raw);
    put32(b, table + 20, headers);
    b.insert(b.end(), r.begin(), r.end());
    return b;
}

// The game's executable with its palette as the build makes it.
inline std::vector<uint8_t> game_executable() {
    const palette_t s = stock();
    return executable(bmp_writer::make_bmp(s.data(), 256, {16, 16}));
}

inline void write(const std::string &file, const std::vector<uint8_t> &bytes) {
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

inline void write(const std::string &file, const std::string &text) {
    write(file, std::vector<uint8_t>(text.begin(), text.end()));
}

inline std::vector<uint8_t> read(const std::string &file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace palette_test
