// The palette file readers of the palette tool: each format's colours, the files each
// refuses and why (cut short, a bad header, values above 255, too many colours), which
// format a file holds, and the palette a file gives (the game's colours where the file
// gives none and at the entries the module never changes).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats.h"
#include "palette_test_game.h"

namespace {

// Copies by length, so zero bytes inside the text survive. The RIFF case needs this and builds its
// string with an explicit size of 16, because a plain literal would end at its first zero.
std::vector<uint8_t> bytes(const std::string &text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The text of a palette file of `count` colours, colour i = (i, 255 - i, i / 2).
std::string gpl(uint32_t count) {
    std::string s = "GIMP Palette\nName: Test\nColumns: 16\n#\n";
    // The mask wraps colour 256 back to 0, so a file of 257 colours has valid values and can be
    // refused only for its number of colours.
    for (uint32_t i = 0; i < count; ++i)
        s += std::to_string(i & 255) + " " + std::to_string(255 - (i & 255)) + "\t" + std::to_string((i & 255) / 2) +
             "\tColour\n";
    return s;
}

std::string jasc(uint32_t count, uint32_t lines) {
    std::string s = "JASC-PAL\r\n0100\r\n" + std::to_string(count) + "\r\n";
    for (uint32_t i = 0; i < lines; ++i)
        s += std::to_string(i) + " " + std::to_string(255 - i) + " " + std::to_string(i / 2) + "\r\n";
    return s;
}

std::string paintnet(uint32_t count) {
    std::string s = "; paint.net Palette File\n; Colors: n\n";
    static const char hex[] = "0123456789ABCDEF";
    for (uint32_t i = 0; i < count; ++i) {
        // Alpha comes first and is fully opaque, then red, green and blue. Colour 2 is written as
        // FF02FD01.
        const uint32_t c = 0xFF000000u | i << 16 | (255 - i) << 8 | i / 2;
        // Takes four bits at a time from the top, which gives eight digits with leading zeros
        // kept.
        for (int shift = 28; shift >= 0; shift -= 4) s += hex[c >> shift & 15];
        s += "\n";
    }
    return s;
}

std::vector<uint8_t> act(uint32_t count, bool extended) {
    // The plain table is 256 colours of three bytes. The count argument has no effect unless the
    // file is extended.
    std::vector<uint8_t> b(768, 0);
    for (uint32_t i = 0; i < 256; ++i) {
        b[3 * i] = uint8_t(i);
        b[3 * i + 1] = uint8_t(255 - i);
        b[3 * i + 2] = uint8_t(i / 2);
    }
    // The trailer holds the count with its high byte first, so 40 is written as 00 28, and brings
    // the file to 772 bytes.
    if (extended) b.insert(b.end(), {uint8_t(count >> 8), uint8_t(count), 0xFF, 0xFF});
    return b;
}

// The colour that all four writers give entry i, packed as red, green, blue: entry 10 is 0x0AF505.
// One expectation therefore serves each format.
uint32_t colour(uint32_t i) { return i << 16 | (255 - i) << 8 | i / 2; }

struct Case {
    const char *what;
    std::vector<uint8_t> file;
    const char *name;
    PaletteFormat format;
    FormatFault fault;
    // The number of colours the reader reports, which is 0 for a refused file.
    uint32_t colours;
    // The line of the fault, counted from 1. It is 0 for an accepted file and for faults in files
    // that are not read by lines, such as act.
    uint32_t line;
};

TEST(PaletteFormats, EachReaderTakesItsColoursAndRefusesWhatIsBroken) {
    std::string cut = jasc(256, 256);
    cut.resize(cut.size() - 9);   // the file ends in the middle of a colour line
    std::string gpl_cut = gpl(20);
    gpl_cut.resize(gpl_cut.size() - 12);
    std::vector<uint8_t> act_short = act(256, false);
    act_short.resize(500);
    const std::vector<Case> cases = {
        {"gpl", bytes(gpl(256)), "a.gpl", PaletteFormat::gpl, FormatFault::none, 256, 0},
        {"gpl with a BOM and CR LF", bytes("\xEF\xBB\xBFGIMP Palette\r\n1 2 3\r\n"), "x", PaletteFormat::gpl,
         FormatFault::none, 1, 0},
        {"gpl cut in a line", bytes(gpl_cut), "a.gpl", PaletteFormat::gpl, FormatFault::truncated, 0, 24},
        {"gpl value above 255", bytes("GIMP Palette\n1 2 3\n1 256 3\n"), "a.gpl", PaletteFormat::gpl,
         FormatFault::value, 0, 3},
        {"gpl line not a colour", bytes("GIMP Palette\n1 2 3\nred green blue\n"), "a.gpl", PaletteFormat::gpl,
         FormatFault::line, 0, 3},
        {"gpl 257 colours", bytes(gpl(257)), "a.gpl", PaletteFormat::gpl, FormatFault::too_many, 0, 261},
        {"gpl no colours", bytes("GIMP Palette\nName: x\n"), "a.gpl", PaletteFormat::gpl, FormatFault::no_colours, 0, 2},
        {"gpl without its header", bytes("1 2 3\n"), "a.gpl", PaletteFormat::gpl, FormatFault::header, 0, 1},
        {"jasc", bytes(jasc(256, 256)), "a.pal", PaletteFormat::jasc, FormatFault::none, 256, 0},
        {"jasc of 16", bytes(jasc(16, 16) + "\r\n\r\n"), "a.pal", PaletteFormat::jasc, FormatFault::none, 16, 0},
        {"jasc cut short", bytes(cut), "a.pal", PaletteFormat::jasc, FormatFault::truncated, 0, 259},
        {"jasc fewer lines than its count", bytes(jasc(256, 200)), "a.pal", PaletteFormat::jasc,
         FormatFault::truncated, 0, 204},
        {"jasc more lines than its count", bytes(jasc(16, 17)), "a.pal", PaletteFormat::jasc, FormatFault::too_many, 0, 20},
        {"jasc count 0", bytes(jasc(0, 0)), "a.pal", PaletteFormat::jasc, FormatFault::count, 0, 3},
        {"jasc count 257", bytes(jasc(257, 257)), "a.pal", PaletteFormat::jasc, FormatFault::count, 0, 3},
        {"jasc other version", bytes("JASC-PAL\r\n0200\r\n1\r\n1 2 3\r\n"), "a.pal", PaletteFormat::jasc,
         FormatFault::header, 0, 2},
        {"act", act(256, false), "a.act", PaletteFormat::act, FormatFault::none, 256, 0},
        {"act with a count", act(40, true), "a.ACT", PaletteFormat::act, FormatFault::none, 40, 0},
        {"act count 0", act(0, true), "a.act", PaletteFormat::act, FormatFault::count, 0, 0},
        {"act cut short", act_short, "a.act", PaletteFormat::act, FormatFault::truncated, 0, 0},
        {"paint.net", bytes(paintnet(96)), "a.txt", PaletteFormat::paintnet, FormatFault::none, 96, 0},
        {"paint.net six digits", bytes("FF0000\n00ff00\n"), "a.txt", PaletteFormat::paintnet, FormatFault::none, 2, 0},
        {"paint.net cut short", bytes("FF112233\nFF44"), "a.txt", PaletteFormat::paintnet, FormatFault::truncated, 0, 2},
        {"paint.net not hex", bytes("FF11223G\n"), "a.txt", PaletteFormat::paintnet, FormatFault::line, 0, 1},
        {"riff palette", bytes(std::string("RIFF\x10\0\0\0PAL data", 16)), "a.pal", PaletteFormat::riff, FormatFault::riff, 0, 0},
        {"unknown", bytes("hello"), "a.doc", PaletteFormat::unknown, FormatFault::unknown, 0, 0},
    };
    const palette_t stock = palette_test::stock();
    for (const Case &c : cases) {
        // Starts as all zeros, so a refused file that wrote even part of its colours would show in
        // the comparison below.
        palette_t out{};
        FormatRead read;
        const int ok = read_palette_file(c.file.data(), uint32_t(c.file.size()), c.name, stock, out, read);
        EXPECT_EQ(ok, c.fault == FormatFault::none) << c.what;
        EXPECT_EQ(read.format, c.format) << c.what;
        EXPECT_EQ(read.fault, c.fault) << c.what << ": " << format_fault_text(read);
        EXPECT_EQ(read.colours, c.colours) << c.what;
        EXPECT_EQ(read.line, c.line) << c.what;
        if (!ok) {
            EXPECT_EQ(out, palette_t{}) << c.what << ": a refused file leaves the palette alone";
            continue;
        }
        // The file's colours at 10..245, the game's everywhere else.
        for (uint32_t i = 0; i < 256; ++i)
            ASSERT_EQ(out[i], i >= 10 && i <= 245 && i < read.colours ? colour(i) : stock[i]) << c.what << ", entry " << i;
    }
}

TEST(PaletteFormats, BitmapsGoThroughTheModulesColourTableReader) {
    const palette_t stock = palette_test::stock();
    palette_t table{};
    for (uint32_t i = 0; i < 256; ++i) table[i] = colour(i);
    // In the braces the fifth number is the bit depth, the sixth the compression and the seventh
    // the number of colours in the table.
    struct {
        const char *what;
        std::vector<uint8_t> file;
        FormatFault fault;
        BmpCheck check;
        uint32_t colours;
    } cases[] = {
        {"256 colours", bmp_writer::make_bmp(table.data(), 256, {4, 4}), FormatFault::none, BmpCheck::usable, 256},
        {"16 colours", bmp_writer::make_bmp(table.data(), 16, {4, 4, 40, 1, 8, 0, 16}), FormatFault::none,
         BmpCheck::usable, 16},
        {"24 bits", bmp_writer::make_bmp(table.data(), 0, {4, 4, 40, 1, 24}), FormatFault::bitmap, BmpCheck::not_8bit, 0},
        {"RLE", bmp_writer::make_bmp(table.data(), 256, {4, 4, 40, 1, 8, 1}), FormatFault::bitmap,
         BmpCheck::compressed, 0},
    };
    for (auto &c : cases) {
        palette_t out{};
        FormatRead read;
        // The name has no known extension, so the format has to come from the file's first bytes.
        const int ok = read_palette_file(c.file.data(), uint32_t(c.file.size()), "any.name", stock, out, read);
        EXPECT_EQ(ok, c.fault == FormatFault::none) << c.what;
        EXPECT_EQ(read.format, PaletteFormat::bmp) << c.what;
        EXPECT_EQ(read.fault, c.fault) << c.what;
        // The bitmap fault alone does not say what was wrong; the reason is passed on from the
        // module's own check.
        EXPECT_EQ(read.bmp, c.check) << c.what;
        EXPECT_EQ(read.colours, c.colours) << c.what;
        if (ok)
            for (uint32_t i = 0; i < 256; ++i)
                ASSERT_EQ(out[i], i >= 10 && i <= 245 && i < c.colours ? table[i] : stock[i]) << c.what << " " << i;
    }
    // A bitmap cut inside its colour table.
    std::vector<uint8_t> cut = bmp_writer::make_bmp(table.data(), 256, {4, 4});
    // With headers of 14 and 40 bytes the table would run from byte 54 to 1078, so 400 bytes hold
    // 86 whole entries.
    cut.resize(400);
    palette_t out{};
    FormatRead read;
    EXPECT_EQ(read_palette_file(cut.data(), uint32_t(cut.size()), "x.bmp", stock, out, read), 0);
    EXPECT_EQ(read.fault, FormatFault::bitmap);
    EXPECT_NE(read.bmp, BmpCheck::usable);
}

// A signature wins over a contrary extension, as with "BM" in x.gpl. Without one the extension
// decides in any letter case, even if the content does not fit, and the reader is left to refuse
// the file. The name "act" has no dot, so it is not an extension.
TEST(PaletteFormats, TheFormatComesFromTheSignatureBeforeTheExtension) {
    const struct {
        const char *content;
        const char *name;
        PaletteFormat format;
    } cases[] = {
        {"GIMP Palette\n", "x.txt", PaletteFormat::gpl},       {"JASC-PAL\r\n", "x.act", PaletteFormat::jasc},
        {"BM", "x.gpl", PaletteFormat::bmp},                   {"", "x.ACT", PaletteFormat::act},
        {"FF000000\n", "x.Txt", PaletteFormat::paintnet},      {"1 2 3", "x.gpl", PaletteFormat::gpl},
        {"1 2 3", "x.pal", PaletteFormat::jasc},               {"1 2 3", "x.bmp", PaletteFormat::bmp},
        {"1 2 3", "x", PaletteFormat::unknown},                {"1 2 3", "act", PaletteFormat::unknown},
    };
    for (const auto &c : cases) {
        // For the empty content the vector's data pointer may be null, so the length of 0 has to
        // be respected before any byte is read.
        const std::vector<uint8_t> b = bytes(c.content);
        EXPECT_EQ(detect_format(b.data(), uint32_t(b.size()), c.name), c.format) << c.content << " " << c.name;
    }
}

}  // namespace
