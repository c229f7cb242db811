// Toy files: the character fold, toy paths, sidecar names and the marker section.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "palettes/toy_files.h"

namespace {

TEST(Lower, EveryCharacter) {
    for (int c = 0; c < 256; ++c) {
        const char in = char(c);
        // The range tests use the int, not the char, because 0xC9 is negative where char is
        // signed. '/' becomes a backslash and 'A' (65) becomes 'a' (97), while 0xC9 must come back
        // as it went in.
        const char want = c == '/' ? '\\' : c >= 'A' && c <= 'Z' ? char(c + 32) : in;
        EXPECT_EQ(lower(in), want) << c;
    }
}

// -- wg20_toy_path ----------------------------------------------------------------------

const char folder[] = "C:\\Game\\Resource\\Toyz\\";

struct PathCase { const char *what; const char *folder; const char *path; int toy; };

// Letter case and slash direction do not matter in the folder part. What follows must be a single
// name with at least one character before .toy and no slash or colon. \xC9 and \xE9 differ by 32,
// just as A and a do, yet must not match.
const PathCase path_cases[] = {
    {"toy in the folder", folder, "C:\\Game\\Resource\\Toyz\\Ball.toy", 1},
    {"letter case of folder and name", folder, "c:\\GAME\\resource\\TOYZ\\ball.toy", 1},
    {"upper-case extension", folder, "C:\\Game\\Resource\\Toyz\\BALL.TOY", 1},
    {"mixed-case extension", folder, "C:\\Game\\Resource\\Toyz\\Ball.tOy", 1},
    {"forward slashes in the path", folder, "C:/Game/Resource/Toyz/Ball.toy", 1},
    {"forward slashes in the folder", "C:/Game/Resource/Toyz/", "C:\\Game\\Resource\\Toyz\\Ball.toy", 1},
    {"shortest name", folder, "C:\\Game\\Resource\\Toyz\\a.toy", 1},
    {"name with blanks and dots", folder, "C:\\Game\\Resource\\Toyz\\High Chair.v2.toy", 1},
    {"extension alone", folder, "C:\\Game\\Resource\\Toyz\\.toy", 0},
    {"subfolder", folder, "C:\\Game\\Resource\\Toyz\\sub\\Ball.toy", 0},
    {"subfolder with a forward slash", folder, "C:\\Game\\Resource\\Toyz\\sub/Ball.toy", 0},
    {"colon in the name", folder, "C:\\Game\\Resource\\Toyz\\a:b.toy", 0},
    {"other extension", folder, "C:\\Game\\Resource\\Toyz\\Ball.dll", 0},
    {"longer extension", folder, "C:\\Game\\Resource\\Toyz\\Ball.toys", 0},
    {"no dot", folder, "C:\\Game\\Resource\\Toyz\\Ball_toy", 0},
    {"the folder itself", folder, "C:\\Game\\Resource\\Toyz\\", 0},
    {"path ends inside the folder", folder, "C:\\Game\\Resource\\Toyz", 0},
    {"other folder", folder, "C:\\Game\\Resource\\Palettes\\Ball.toy", 0},
    {"folder name continues", folder, "C:\\Game\\Resource\\ToyzBall.toy", 0},
    {"outside the game", folder, "C:\\Other\\Resource\\Toyz\\Ball.toy", 0},
    {"Latin-1 letters are not folded", "C:\\G\xC9\\", "C:\\g\xE9\\Ball.toy", 0},
    {"empty folder", "", "Ball.toy", 1},
};

TEST(ToyPath, Table) {
    for (const PathCase &c : path_cases) EXPECT_EQ(wg20_toy_path(c.folder, c.path), c.toy) << c.what;
    // Null is not treated like the empty folder in the table, which accepts this same name.
    EXPECT_EQ(wg20_toy_path(nullptr, "Ball.toy"), 0);
    EXPECT_EQ(wg20_toy_path(folder, nullptr), 0);
}

// -- wg22_toy_sidecar -------------------------------------------------------------------

struct SidecarCase {
    const char *what;
    const char *path;
    // Counts bytes including the terminator: Ball.toy has 8 characters, so 18 + 8 + 13 = 39 is the
    // smallest capacity that succeeds and 38 must fail.
    uint32_t capacity;
    int result;
    const char *sidecar;   // expected out on 1
};

// "Resource\Palettes\" (18) + name + ".palette.txt" and its terminator (13).
const SidecarCase sidecar_cases[] = {
    {"toy", "C:\\Game\\Resource\\Toyz\\Ball.toy", 768, 1, "Resource\\Palettes\\Ball.toy.palette.txt"},
    {"name keeps its letter case", "c:\\game\\resource\\toyz\\BALL.TOY", 768, 1,
     "Resource\\Palettes\\BALL.TOY.palette.txt"},
    {"capacity exactly enough", "C:\\Game\\Resource\\Toyz\\Ball.toy", 8 + 31, 1,
     "Resource\\Palettes\\Ball.toy.palette.txt"},
    {"capacity one short", "C:\\Game\\Resource\\Toyz\\Ball.toy", 8 + 30, 0, nullptr},
    {"not a toy", "C:\\Game\\Resource\\Toyz\\sub\\Ball.toy", 768, 0, nullptr},
};

TEST(ToySidecar, Table) {
    for (const SidecarCase &c : sidecar_cases) {
        std::unique_ptr<char[]> out(new char[c.capacity]);
        // The fill holds no NUL, so a successful call passes the string comparison only if it
        // wrote its own terminator. On failure just the first byte is checked.
        std::memset(out.get(), '#', c.capacity);
        EXPECT_EQ(wg22_toy_sidecar(folder, c.path, out.get(), c.capacity), c.result) << c.what;
        if (c.result) EXPECT_STREQ(out.get(), c.sidecar) << c.what;
        else EXPECT_EQ(out[0], '#') << c.what << ": out touched";
    }
    EXPECT_EQ(wg22_toy_sidecar(folder, "C:\\Game\\Resource\\Toyz\\Ball.toy", nullptr, 768), 0);
}

// -- wg20_toy_metadata ------------------------------------------------------------------

const std::string begin_marker = "\r\nChromaweavers-Toy-v1\r\n";
// The begin marker is 24 bytes and this one 25, so a file of 51 bytes has room for a two-byte
// text. Changing either marker shifts the sizes used in the cases below.
const std::string end_marker = "\r\nEnd-Chromaweavers-Toy\r\n";

// Stand-in module bytes: binary, with NULs and stray marker fragments.
std::string module_bytes(size_t n) {
    std::string m(n, '\0');
    // 37 is odd, so 256 consecutive bytes take every value once. The default 300-byte body
    // therefore holds a NUL, at index 145, and is the same on each run.
    for (size_t i = 0; i < n; ++i) m[i] = char((i * 37 + 11) & 0xFF);
    return m;
}

// text padded with blanks on the right to exactly n bytes.
std::string padded(const std::string &text, size_t n) { return text + std::string(n - text.size(), ' '); }

std::string toy(const std::string &text, size_t body = 300) {
    return module_bytes(body) + begin_marker + text + end_marker;
}

struct MetadataCase {
    const char *what;
    std::string data;
    // 1 means a name was written, 0 that no marked text was found, and -1 that one was found but
    // could not yield a name that fits.
    int result;
    std::string name;   // expected out on 1
    uint32_t capacity = 80;
};

const std::string section = "[Palette]\r\nOrchid\r\n";
// Section texts that start 160 and 161 bytes before the end marker: 136 and 137 bytes.
const std::string text136 = padded(section, 136);
// One byte more puts the begin marker 24 + 137 = 161 bytes before the end marker, past the
// search's reach, so the answer turns from -1 to 0.
const std::string text137 = padded(section, 137);

// Accepted texts run from 11 to 90 bytes. With two begin markers in reach the earlier one counts:
// its text is 60 + 24 + 11 = 95 bytes and is refused, though the later marker alone would leave a
// valid 11. With 200 bytes of filler the earlier one lies 24 + 200 + 24 + 19 = 267 bytes back and
// is passed over.
const MetadataCase metadata_cases[] = {
    {"section", toy(section), 1, "Orchid"},
    {"11-byte text", toy("[Palette]\nA"), 1, "A"},
    {"10-byte text", toy("[Palette]\n"), -1, ""},
    {"90-byte text", toy(padded(section, 90)), 1, "Orchid"},
    {"91-byte text", toy(padded(section, 91)), -1, ""},
    {"begin marker 160 bytes before the end marker", toy(text136), -1, ""},
    {"begin marker 161 bytes before the end marker", toy(text137), 0, ""},
    {"empty text", toy(""), 0, ""},
    {"text without a section", toy("hello, world, no palette"), -1, ""},
    {"two agreeing sections", toy("[Palette]\nA\n[Palette]\na\n"), -1, ""},
    {"two conflicting sections", toy("[Palette]\nA\n[Palette]\nB\n"), -1, ""},
    {"name longer than the capacity", toy(section), -1, "", 6},
    {"name just fits the capacity", toy(section), 1, "Orchid", 7},
    {"no end marker", module_bytes(300) + begin_marker + section, 0, ""},
    {"byte after the end marker", toy(section) + "x", 0, ""},
    {"end marker only", module_bytes(300) + end_marker, 0, ""},
    {"file of 50 bytes", begin_marker + "A" + end_marker, 0, ""},
    {"file of 51 bytes", begin_marker + "AB" + end_marker, -1, ""},
    {"short file, section from byte 0", begin_marker + "[Palette]\nA" + end_marker, 1, "A"},
    {"first begin marker in reach wins",
     module_bytes(300) + begin_marker + padded(section, 60) + begin_marker + "[Palette]\nB" + end_marker,
     -1, ""},
    {"marker out of reach, a later one in reach",
     module_bytes(300) + begin_marker + padded("x", 200) + begin_marker + section + end_marker, 1,
     "Orchid"},
};

TEST(ToyMetadata, Table) {
    for (const MetadataCase &c : metadata_cases) {
        // The heap copy has exactly the stated size, without the NUL that std::string keeps after
        // its data, so a read past the end leaves the block instead of meeting a zero.
        std::unique_ptr<uint8_t[]> data(new uint8_t[c.data.size()]);
        std::memcpy(data.get(), c.data.data(), c.data.size());
        std::unique_ptr<char[]> out(new char[c.capacity]);
        const int r = wg20_toy_metadata(data.get(), uint32_t(c.data.size()), out.get(), c.capacity);
        EXPECT_EQ(r, c.result) << c.what;
        if (c.result == 1) EXPECT_STREQ(out.get(), c.name.c_str()) << c.what;
    }
}

TEST(ToyMetadata, DetailSaysWhatTheSearchFound) {
    struct Found { std::string data; MarkerFind find; uint32_t text_length; int sections; };
    // The text length is reported once a begin marker is in reach, even if the text is then
    // refused. The section count is 2 when A and a agree apart from case, -1 when A and B
    // conflict, and 0 when the length already ruled the text out.
    const Found found[] = {
        {toy(section), MarkerFind::named, uint32_t(section.size()), 1},
        {module_bytes(300) + begin_marker + section, MarkerFind::none, 0, 0},
        {toy(text137), MarkerFind::no_begin, 0, 0},
        {toy(text136), MarkerFind::text_length, 136, 0},
        {toy("[Palette]\n"), MarkerFind::text_length, 10, 0},
        {toy("hello, world, no palette"), MarkerFind::section, 24, 0},
        {toy("[Palette]\nA\n[Palette]\nB\n"), MarkerFind::section, 24, -1},
        {toy("[Palette]\nA\n[Palette]\na\n"), MarkerFind::section, 24, 2},
    };
    for (const Found &f : found) {
        char out[80];
        MarkerDetail detail;
        const int r = wg20_toy_metadata_detail(reinterpret_cast<const uint8_t *>(f.data.data()),
                                               uint32_t(f.data.size()), out, 80, &detail);
        // This depends on the order of the enum: none must not come after no_begin, while
        // text_length and section must. Testing named first makes its own place irrelevant.
        EXPECT_EQ(r, f.find == MarkerFind::named ? 1 : f.find <= MarkerFind::no_begin ? 0 : -1);
        EXPECT_EQ(detail.find, f.find);
        EXPECT_EQ(detail.text_length, f.text_length);
        EXPECT_EQ(detail.sections, f.sections);
    }
}

TEST(ToyMetadata, NullArguments) {
    const std::string data = toy(section);
    const auto *bytes = reinterpret_cast<const uint8_t *>(data.data());
    char out[80];
    EXPECT_EQ(wg20_toy_metadata(nullptr, uint32_t(data.size()), out, 80), 0);
    EXPECT_EQ(wg20_toy_metadata(bytes, uint32_t(data.size()), nullptr, 80), 0);
    // A capacity of 0 gives 0 like a null pointer, whereas one that is merely too small gives -1.
    EXPECT_EQ(wg20_toy_metadata(bytes, uint32_t(data.size()), out, 0), 0);
    // The same data with valid arguments must succeed, or the zeros above would prove nothing.
    EXPECT_EQ(wg20_toy_metadata(bytes, uint32_t(data.size()), out, 80), 1);
}

}  // namespace
