/*
 * Prepares copies of a game folder and turns what a run leaves in them, bitmaps and a log, into
 * values that tests can compare. File contents come through read_file, so a file that cannot be
 * opened arrives as the text "<missing>", which is too short for a bitmap and has no line break
 * for the log searches to find. read_bmp is the one decoder here; palette_of calls it and keeps
 * just the colour table. No state is kept between calls.
 */
#include "scene_shots.h"

#include <windows.h>

#include <cstdlib>

#include "test_files.h"

namespace {

// What the build tree or an earlier run left in the built folder is not part of the game.
bool left_behind(const std::wstring &name) {
    static const wchar_t *const names[] = {L"Chromaweavers_startup.txt", L"Chromaweavers.log",
                                           L"CMakeFiles", L"cmake_install.cmake",
                                           L"CTestTestfile.cmake"};
    for (const wchar_t *n : names)
        if (lstrcmpiW(name.c_str(), n) == 0) return true;
    // Case is ignored here too; the length test keeps the four characters in range and lets a file
    // named just ".bmp" through.
    return name.size() > 4 && lstrcmpiW(name.c_str() + name.size() - 4, L".bmp") == 0;
}

uint32_t le32(const std::string &d, size_t at) {
    // Going through uint8_t stops a signed char from spreading its sign over the higher bytes. The
    // caller must have checked that at + 3 is inside d.
    return uint8_t(d[at]) | uint8_t(d[at + 1]) << 8 | uint8_t(d[at + 2]) << 16 |
           uint32_t(uint8_t(d[at + 3])) << 24;
}

}  // namespace

std::string shot_lines(int n) {
    const std::string s = "shot" + std::to_string(n);
    return "screenshot " + s + "_screen.bmp\nstageshot " + s + "_stage.bmp\nwritermap " + s +
           "_writers.bmp\n";
}

// The writer map's pixels: red the actor, green the part (bits 0..6: 0 the actor's own
// drawing, 1..125 a dress line, 126 two garments, 127 the seat; bit 7 a flag).
uint32_t writer_actor(uint32_t writer) { return writer >> 16 & 0xFF; }
uint32_t writer_dress(uint32_t writer) {
    const uint32_t part = writer >> 8 & 0x7F;
    return part == 126 ? shared_garments : part == 127 ? 0 : part;
}

bool make_folders(const std::string &folder) {
    // Starting at 1 skips a leading separator, whose prefix would be empty. "a\b\c" makes "a" and
    // "a\b" here. Failures are ignored because a parent often exists already.
    for (size_t at = folder.find_first_of("\\/", 1); at != std::string::npos;
         at = folder.find_first_of("\\/", at + 1))
        CreateDirectoryA(folder.substr(0, at).c_str(), nullptr);
    CreateDirectoryA(folder.c_str(), nullptr);
    return GetFileAttributesA(folder.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool copy_game_folder(const std::string &from, const std::string &to) {
    return copy_tree(from, to, left_behind);
}

bool read_bmp(const std::string &file, Image &image) {
    const std::string d = read_file(file);
    // 54 bytes are the 14-byte file header and a 40-byte info header, so the fixed offsets read
    // below are in range.
    if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') return false;
    const uint32_t offset = le32(d, 10), header = le32(d, 14);
    const int32_t w = int32_t(le32(d, 18)), h = int32_t(le32(d, 22));
    const int bits = uint8_t(d[28]) | uint8_t(d[29]) << 8;
    // A negative height, which marks a top-down bitmap, is refused, so the row flip below holds
    // for each accepted file.
    if (w < 1 || h < 1 || (bits != 8 && bits != 24)) return false;
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and are stored
    // in 16.
    const size_t row = (size_t(w) * (bits / 8) + 3) & ~size_t(3);
    if (offset + row * size_t(h) > d.size()) return false;
    image.width = w;
    image.height = h;
    image.pixels.assign(size_t(w) * h, 0);
    image.colours.clear();
    if (bits == 8) {
        if (14 + header + 1024 > d.size()) return false;
        // Entries are stored blue, green, red and a fourth byte; read as a little-endian word and
        // masked, they become 0x00RRGGBB.
        for (int i = 0; i < 256; ++i) image.colours.push_back(le32(d, 14 + header + 4 * i) & 0xFFFFFF);
    }
    for (int y = 0; y < h; ++y) {
        // The file stores the bottom row first, so y = 0 reads the last stored row.
        const size_t at = offset + size_t(h - 1 - y) * row;
        for (int x = 0; x < w; ++x)
            image.pixels[size_t(y) * w + x] =
                bits == 8 ? uint8_t(d[at + x])
                          : uint32_t(uint8_t(d[at + 3 * x])) | uint8_t(d[at + 3 * x + 1]) << 8 |
                                uint32_t(uint8_t(d[at + 3 * x + 2])) << 16;
    }
    return true;
}

std::vector<uint32_t> palette_of(const std::string &folder, const std::string &name) {
    Image image;
    // A 24-bit bitmap decodes with no colour table and is refused by the size test.
    if (!read_bmp(folder + "\\Resource\\Palettes\\" + name + ".bmp", image) || image.colours.size() != 256)
        return {};
    return image.colours;
}

std::string log_status(const std::string &folder) {
    return status_line(read_file(folder + "\\Chromaweavers.log"));
}

uint32_t log_counter(const std::string &folder, const std::string &label) {
    const std::string text = read_file(folder + "\\Chromaweavers.log");
    // The leading line break ties the label to the start of a row, so the log's first line is
    // never matched. The first row beginning with the label wins, and strtoul skips blanks before
    // the number.
    const size_t at = text.find("\r\n" + label);
    return at == std::string::npos ? 0xFFFFFFFFu
                                   : uint32_t(std::strtoul(text.c_str() + at + 2 + label.size(), nullptr, 10));
}
