// Builds game files from a description: adopted saves, palette bitmaps and plain text
// files (toy sidecars). Used by the tests to make their own fixtures and by the host tool
// fixture_writer.cpp that lays the sample data into the game folder. Platform-free.
//
// Description lines (blank lines and lines starting with '#' are ignored), fields
// separated by '|' and trimmed of blanks:
//   palette | <name> | <RRGGBB> [| system]      Resource\Palettes\<name>.bmp; with "system"
//                                               indices 0..9 and 246..255 keep the game's
//                                               stock colours
//   texture | <path> | <palette> | <kind> | <W>x<H>
//                                               a texture picture under the game folder whose
//                                               colours are those of a palette named on an
//                                               earlier line, or "stock"; kind 8 (256
//                                               colours), 16 (8 bits, 16 colours used), 4 or
//                                               24 bits
//   save    | <file> | <word, hex> | <baby name> | <palette name or empty>
//                                               Adopted Wigglings\<file>
//   text    | <path> | <content>               <path> under the game folder; the content
//                                               may hold \r, \n, \t, \\ and \xHH
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../game/stock_palette.h"
#include "bmp_writer.h"

namespace fixture_writer {

struct File {
    std::string path;             // relative to the game folder, '\' separated
    std::vector<uint8_t> bytes;
};

// A save image: the 16-bit word, the name and its terminator, a body of binary bytes,
// then the palette section when palette is not empty.
inline std::vector<uint8_t> save(uint16_t word, const std::string &name, const std::string &palette,
                                 uint32_t body = 48) {
    std::vector<uint8_t> b = {uint8_t(word), uint8_t(word >> 8)};
    b.insert(b.end(), name.begin(), name.end());
    b.push_back(0);
    for (uint32_t i = 0; i < body; ++i) b.push_back(uint8_t((i * 29 + word) & 0x0F));
    if (!palette.empty()) {
        const std::string section = "\r\n[Palette]\r\n" + palette + "\r\n";
        b.insert(b.end(), section.begin(), section.end());
    }
    return b;
}

// A ramp of one colour: entry i is colour at 30% to 100% brightness.
inline std::array<uint32_t, 256> ramp(uint32_t colour) {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t scale = 77 + i * 178 / 255;   // 77..255 of 255
        uint32_t c = 0;
        for (int shift = 0; shift < 24; shift += 8)
            c |= (((colour >> shift) & 0xFF) * scale / 255) << shift;
        table[i] = c;
    }
    return table;
}

// ramp(colour) with the game's stock colours at the system indices 0..9 and 246..255.
inline std::array<uint32_t, 256> ramp_with_system(uint32_t colour) {
    std::array<uint32_t, 256> table = ramp(colour);
    for (uint32_t i = 0; i < 256; ++i)
        if (i < 10 || i > 245) table[i] = wgpal::stock_colour(i);
    return table;
}

inline std::vector<uint8_t> palette_bitmap(const std::array<uint32_t, 256> &table) {
    bmp_writer::Options o;
    o.width = 4;
    o.height = 4;
    return bmp_writer::make_bmp(table.data(), 256, o);
}

// A 4x4 8-bit palette bitmap whose colour table is ramp(colour).
inline std::vector<uint8_t> palette_bitmap(uint32_t colour) { return palette_bitmap(ramp(colour)); }

// A texture picture of width x height whose pixel (x, y) from the top shows table entry
// (x + 7 y) % 256 (% 16 for the 16-colour kinds): an 8-bit picture with that table (kind 8),
// or with its first 16 entries (kind 16), a 4-bit one with those (kind 4), or a 24-bit one
// (kind 24). Row padding bytes are 77.
inline std::vector<uint8_t> texture(const std::array<uint32_t, 256> &table, int kind,
                                    int32_t width, int32_t height) {
    bmp_writer::Options o;
    o.width = width;
    o.height = height;
    o.bit_count = uint16_t(kind == 16 ? 8 : kind);
    const uint32_t count = kind == 8 ? 256 : kind == 24 ? 0 : 16;
    o.colours_used = kind == 16 ? 16 : 0;
    std::vector<uint8_t> b = bmp_writer::make_bmp(table.data(), count, o);
    const uint32_t offset = b[10] | b[11] << 8 | b[12] << 16 | uint32_t(b[13]) << 24;
    const uint32_t row = (uint32_t(width) * o.bit_count + 31) / 32 * 4;
    std::fill(b.begin() + offset, b.end(), uint8_t(77));
    for (int32_t y = 0; y < height; ++y) {
        uint8_t *line = b.data() + offset + size_t(height - 1 - y) * row;   // bottom-up
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t entry = uint32_t(x + 7 * y) % (count == 16 ? 16 : 256);
            if (kind == 24) {
                const uint32_t c = table[entry];
                line[3 * x] = uint8_t(c), line[3 * x + 1] = uint8_t(c >> 8), line[3 * x + 2] = uint8_t(c >> 16);
            } else if (kind == 4) {
                const int shift = x % 2 ? 0 : 4;
                line[x / 2] = uint8_t((line[x / 2] & ~(0x0F << shift)) | entry << shift);
            } else {
                line[x] = uint8_t(entry);
            }
        }
    }
    return b;
}

inline std::string trim(const std::string &s) {
    size_t a = s.find_first_not_of(" \t\r");
    size_t b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

inline std::vector<std::string> fields(const std::string &line) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t bar = line.find('|', start);
        out.push_back(trim(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start)));
        if (bar == std::string::npos) return out;
        start = bar + 1;
    }
}

inline int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

inline bool parse_hex(const std::string &s, uint32_t &value) {
    if (s.empty() || s.size() > 8) return false;
    value = 0;
    for (char c : s) {
        if (hex_digit(c) < 0) return false;
        value = value * 16 + uint32_t(hex_digit(c));
    }
    return true;
}

inline std::string unescape(const std::string &s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char e = s[++i];
        if (e == 'r') out += '\r';
        else if (e == 'n') out += '\n';
        else if (e == 't') out += '\t';
        else if (e == '\\') out += '\\';
        else if (e == 'x' && i + 2 < s.size() && hex_digit(s[i + 1]) >= 0 && hex_digit(s[i + 2]) >= 0) {
            out += char(hex_digit(s[i + 1]) * 16 + hex_digit(s[i + 2]));
            i += 2;
        } else {
            out += '\\';
            out += e;
        }
    }
    return out;
}

// Turns a description into files. On a malformed line returns false with its number and
// the reason in error.
inline bool parse(const std::string &description, std::vector<File> &files, std::string &error) {
    std::vector<std::pair<std::string, std::array<uint32_t, 256>>> palettes;
    auto palette_named = [&](const std::string &name, std::array<uint32_t, 256> &table) {
        if (name == "stock") {
            for (uint32_t i = 0; i < 256; ++i) table[i] = wgpal::stock_colour(i);
            return true;
        }
        for (const auto &p : palettes)
            if (p.first == name) return table = p.second, true;
        return false;
    };
    size_t start = 0;
    for (int number = 1; start < description.size(); ++number) {
        size_t end = description.find('\n', start);
        if (end == std::string::npos) end = description.size();
        const std::string line = trim(description.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> f = fields(line);
        uint32_t value = 0;
        std::array<uint32_t, 256> table{};
        int width = 0, height = 0, kind = 0;
        if (f[0] == "palette" && (f.size() == 3 || (f.size() == 4 && f[3] == "system")) &&
            parse_hex(f[2], value)) {
            table = f.size() == 4 ? ramp_with_system(value) : ramp(value);
            palettes.push_back({f[1], table});
            files.push_back({"Resource\\Palettes\\" + f[1] + ".bmp", palette_bitmap(table)});
        } else if (f[0] == "texture" && f.size() == 5 && palette_named(f[2], table) &&
                   std::sscanf(f[3].c_str(), "%d", &kind) == 1 &&
                   (kind == 4 || kind == 8 || kind == 16 || kind == 24) &&
                   std::sscanf(f[4].c_str(), "%dx%d", &width, &height) == 2 && width > 0 &&
                   height > 0 && width <= 1024 && height <= 1024) {
            files.push_back({f[1], texture(table, kind, width, height)});
        } else if (f[0] == "save" && f.size() == 5 && parse_hex(f[2], value) && value <= 0xFFFF) {
            files.push_back({"Adopted Wigglings\\" + f[1], save(uint16_t(value), f[3], f[4])});
        } else if (f[0] == "text" && f.size() == 3) {
            const std::string content = unescape(f[2]);
            files.push_back({f[1], std::vector<uint8_t>(content.begin(), content.end())});
        } else {
            error = "line " + std::to_string(number) + ": not a palette, texture, save or text line";
            return false;
        }
    }
    return true;
}

}  // namespace fixture_writer
