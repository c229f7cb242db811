// The palette tool's section edit: a section appended to a file that has none and taken
// away again gives the file back byte for byte; names are replaced in place, every other
// byte kept; removal keeps the lines around a section and leaves binary bytes alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../tools/fixture_writer.h"
#include "palettes/section_palette.h"
#include "section_edit.h"

namespace {

std::vector<uint8_t> bytes(const std::string &text) { return std::vector<uint8_t>(text.begin(), text.end()); }
std::string text(const std::vector<uint8_t> &b) { return std::string(b.begin(), b.end()); }

int read_name(const std::vector<uint8_t> &b, std::string &name) {
    char out[palette_name_capacity];
    const int r = pb_read_palette_name(b.data(), uint32_t(b.size()), out, palette_name_capacity);
    name = out;
    return r;
}

TEST(PaletteSectionEdit, AnAppendedSectionIsTakenAwayByteForByte) {
    const std::vector<std::vector<uint8_t>> files = {
        fixture_writer::save(0x0104, "Daisy Mae", ""),          // binary, ends in a byte
        bytes("flat 0 1 2\r\ncolour 236 230\r\n"),             // text ending in a line break
        bytes("flat 0 1 2\ncolour 236 230"),                    // no line break at the end
        bytes("ends in CR\r"),
        bytes("x"),
    };
    for (const std::vector<uint8_t> &file : files) {
        uint32_t replaced = 99, removed = 0;
        const std::vector<uint8_t> assigned = section_assign(file, "Ocean Blue", &replaced);
        EXPECT_EQ(replaced, 0u);
        EXPECT_EQ(text(assigned), text(file) + "\r\n[Palette]\r\nOcean Blue\r\n");
        std::string name;
        EXPECT_EQ(read_name(assigned, name), 1);
        EXPECT_EQ(name, "Ocean Blue");
        EXPECT_EQ(section_remove(assigned, &removed), file);
        EXPECT_EQ(removed, 1u);
        // Nothing to take away: the file as it is.
        EXPECT_EQ(section_remove(file, &removed), file);
        EXPECT_EQ(removed, 0u);
    }
    // A save the game laid out with its section: replaced in place, then taken away.
    const std::vector<uint8_t> bella = fixture_writer::save(0x0101, "Bella", "Rose");
    const std::vector<uint8_t> body = fixture_writer::save(0x0101, "Bella", "");
    EXPECT_EQ(text(section_assign(bella, "Sea", nullptr)), text(body) + "\r\n[Palette]\r\nSea\r\n");
    EXPECT_EQ(section_remove(bella, nullptr), body);
}

TEST(PaletteSectionEdit, NamesAreReplacedInEverySectionAndNothingElseChanges) {
    const struct {
        const char *what;
        std::string before, after;
        uint32_t sections;
    } cases[] = {
        {"one", "a\r\n[Palette]\r\nRose\r\nb", "a\r\n[Palette]\r\nSea\r\nb", 1},
        {"blanks and case", "[palette]  \n  Rose  \n", "[palette]  \n  Sea  \n", 1},
        {"a file extension after the name", "[Palette]\nRose.bmp\n", "[Palette]\nSea.bmp\n", 1},
        {"two agreeing", "[Palette]\nRose\nx [PALETTE]\nROSE\n", "[Palette]\nSea\nx [PALETTE]\nSea\n", 2},
        {"two in conflict", "[Palette]\nRose\n[Palette]\nMint\n", "[Palette]\nSea\n[Palette]\nSea\n", 2},
        {"an empty name", "[Palette]\r\n\r\nrest", "[Palette]\r\nSea\r\nrest", 1},
        {"a run longer than 79", "[Palette]\n" + std::string(90, 'q') + "\n", "[Palette]\nSea\n", 1},
        {"a token that is no header", "[Palette] Rose\n", "[Palette] Rose\n\r\n[Palette]\r\nSea\r\n", 0},
    };
    for (const auto &c : cases) {
        uint32_t sections = 99;
        const std::vector<uint8_t> out = section_assign(bytes(c.before), "Sea", &sections);
        EXPECT_EQ(text(out), c.after) << c.what;
        EXPECT_EQ(sections, c.sections) << c.what;
        std::string name;
        EXPECT_GE(read_name(out, name), 1) << c.what;
        EXPECT_EQ(name, "Sea") << c.what;
    }
}

TEST(PaletteSectionEdit, RemovalKeepsTheLinesAroundAndTheBinaryBytes) {
    const struct {
        const char *what;
        std::string before, after;
        uint32_t removed;
    } cases[] = {
        {"in the middle", "a\r\n[Palette]\r\nRose\r\nb\r\n", "a\r\nb\r\n", 1},
        {"at the end, hand-written", "colour 46 22\n[Palette]\nLagoon\n", "colour 46 22", 1},
        {"a file extension", "a\n[Palette]\nRose.bmp\nb", "a\nb", 1},
        {"binary after the name", std::string("a\n[Palette]\nRose\x01\x02\xFF", 19), std::string("a\n\x01\x02\xFF", 5), 1},
        {"two", "[Palette]\nRose\nx\n[palette]\nrose\n", "x", 2},
        {"only a section", "[Palette]\r\nRose\r\n", "", 1},
        // Taking one out joins the bytes around it into another header, which goes too.
        {"a header made by the removal", "[Pal[Palette]\nRose\nette]\nMint\n", "", 2},
        // An empty name whose line is the next header: that line goes with the first.
        {"a header on the name line of another", "[Palette]\r[Palette]\rRose\r", "Rose\r", 1},
    };
    for (const auto &c : cases) {
        uint32_t removed = 0;
        const std::vector<uint8_t> out = section_remove(bytes(c.before), &removed);
        EXPECT_EQ(text(out), c.after) << c.what;
        EXPECT_EQ(removed, c.removed) << c.what;
        std::string name;
        EXPECT_EQ(read_name(out, name), 0) << c.what;
    }
}

}  // namespace
