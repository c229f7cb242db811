// The "[Palette]" section reader: header forms, name rules, agreement of repeated
// sections, capacity, and buffers that are not text.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "palettes/section_palette.h"

namespace {

struct Result {
    int count;
    std::string name;
};

// Runs the reader with data and out in heap blocks of exactly their sizes, so that any
// access beyond either is caught.
Result run(const std::string &data, uint32_t capacity = 80) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[data.size()]);
    std::memcpy(copy.get(), data.data(), data.size());
    // A capacity of 0 still gets one byte, so the reader is handed a real pointer and what is
    // tested is the capacity, not a null. The '#' filling shows in the name if the terminator is
    // left out, and strnlen then stops at the block's end.
    std::unique_ptr<char[]> out(new char[capacity ? capacity : 1]);
    std::memset(out.get(), '#', capacity ? capacity : 1);
    const int r = pb_read_palette_name(copy.get(), uint32_t(data.size()), out.get(), capacity);
    std::string name;
    if (capacity) name.assign(out.get(), strnlen(out.get(), capacity));
    return {r, name};
}

struct Case {
    const char *name;
    std::string data;
    // The number of agreeing sections, 0 when no header is found, and -1 when one is found but
    // refused.
    int count;
    std::string palette;   // expected name when count >= 0
    uint32_t capacity = 80;
};

// Literal bytes, embedded NULs included.
template <size_t n>
std::string bytes(const char (&s)[n]) { return std::string(s, n - 1); }

// The longest name kept: with its terminator it fills the default capacity of 80. It has to stay
// above cases, whose initialisers read it, since these objects are set up in the order they are
// written.
const std::string a79(79, 'A');

// A token is a header once a line break follows it, with blanks allowed between; otherwise it is
// passed over. After the break a missing name gives -1. \r\n is one break but \n\r is two, so the
// name line is empty. Repeated names are compared without case and after cutting to 79, and the
// first spelling is returned. A small capacity refuses instead of cutting: with 5 bytes "Pink" and
// its terminator fit, while "Pinky" needs 6.
const Case cases[] = {
    {"plain section", "[Palette]\r\nBlue Moon\r\n", 1, "Blue Moon"},
    {"lower case token, blanks around", "[palette]  \n  Sea-Green_2  ", 1, "Sea-Green_2"},
    {"mixed case token", "[pAlEtTe]\nMoon", 1, "Moon"},
    {"lone carriage return", "[Palette]\rMoon\r", 1, "Moon"},
    {"lone line feed", "[Palette]\nMoon\n", 1, "Moon"},
    {"tabs and blanks around", "[Palette] \t \r\n\t  Moon\tnext", 1, "Moon"},
    {"name ends at a dot", "[Palette]\nRose.bmp\n", 1, "Rose"},
    {"name ends with the data", "[Palette]\nRose", 1, "Rose"},
    {"name with inner blanks", "[Palette]\nBlue  Moon 2 \n", 1, "Blue  Moon 2"},
    {"section mid-line, binary around",
     bytes("\x00\xff\x01junk[PALETTE]\nDeep_Sea\x00\xfe"), 1, "Deep_Sea"},
    {"same name twice, case differs", "[Palette]\nPink\n[Palette]\nPINK\n", 2, "Pink"},
    {"same name, trailing blanks differ", "[Palette]\nPink\n[Palette]\nPINK   \n", 2, "Pink"},
    {"three agreeing sections", "[Palette]\na\nx[palette]\rA\r[PALETTE]\n a", 3, "a"},
    {"different names", "[Palette]\nPink\n[Palette]\nBlue\n", -1, ""},
    {"second name longer", "[Palette]\nPink\n[Palette]\nPinky\n", -1, ""},
    {"second name shorter", "[Palette]\nPinky\n[Palette]\nPink\n", -1, ""},
    {"name on the token's line", "[Palette] Pink", 0, ""},
    {"token then only blanks", "[Palette]   ", 0, ""},
    {"not a header, then a header", "[Palette] Pink\n[Palette]\nMoon\n", 1, "Moon"},
    {"empty value line", "[Palette]\r\n\r\n", -1, ""},
    {"value line of blanks", "[Palette]\n   \nMoon", -1, ""},
    {"line feed then carriage return", "[Palette]\n\rMoon", -1, ""},
    {"line break ends the data", "[Palette]\n", -1, ""},
    {"name starts with a dot", "[Palette]\n.bmp", -1, ""},
    {"token directly after token", "[Palette]\n[Palette]\nMoon", -1, ""},
    {"good section, then a bad one", "[Palette]\nMoon\n[Palette]\n\n", -1, ""},
    {"token alone", "[Palette]", 0, ""},
    {"token at the very end", "x[Palette]", 0, ""},
    {"braces are not brackets", "{palette}\nMoon\n", 0, ""},
    {"no token", "Palette\nMoon\n", 0, ""},
    {"empty data", "", 0, ""},
    {"79-character name", "[Palette]\n" + a79 + "\n", 1, a79},
    {"80-character name cut at 79", "[Palette]\n" + a79 + "B\n", 1, a79},
    {"long name cut, then trailing blank dropped",
     "[Palette]\n" + std::string(78, 'A') + " BBBB", 1, std::string(78, 'A')},
    {"cut names agree", "[Palette]\n" + a79 + "B\n[Palette]\n" + a79 + "C", 2, a79},
    {"fits the capacity", "[Palette]\nPink", 1, "Pink", 5},
    {"one too long for the capacity", "[Palette]\nPinky", -1, "", 5},
    {"capacity 1", "[Palette]\nP", -1, "", 1},
    {"capacity 0", "[Palette]\nPink", -1, "", 0},
};

class SectionCase : public testing::TestWithParam<Case> {};

TEST_P(SectionCase, CountAndName) {
    const Case &c = GetParam();
    const Result r = run(c.data, c.capacity);
    EXPECT_EQ(r.count, c.count);
    // After a refusal the output text is left open and not compared. With a count of 0 it is
    // compared, and must be the empty string.
    if (c.count >= 0) EXPECT_EQ(r.name, c.palette);
}

INSTANTIATE_TEST_SUITE_P(Forms, SectionCase, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case> &info) {
                             std::string n;
                             for (const char *p = info.param.name; *p; ++p)
                                 n += std::isalnum(uint8_t(*p)) ? *p : '_';
                             return n;
                         });

// Which section a refusal names, and why.
TEST(SectionReader, RefusalsSayWhichSectionAndWhy) {
    struct Refusal {
        std::string data;
        SectionFault fault;
        uint32_t offset;
        const char *other;
        uint32_t capacity = 80;
    };
    // The offset is that of the bracket opening the refused section, which need not be the first
    // one: 3 + 9 + 1 + 4 + 1 = 18 bytes come before [palette] in the second row. A conflict also
    // returns the later name as it is spelled.
    const Refusal refusals[] = {
        {"[Palette]\r\n\r\n", SectionFault::empty_name, 0, ""},
        {"abc[Palette]\nMoon\n[palette]\nSun\n", SectionFault::conflict, 18, "Sun"},
        {"[Palette]\nMoon\n[Palette]\n\n", SectionFault::empty_name, 15, ""},
        {"[Palette]\nPinky", SectionFault::too_long, 0, "", 5},
    };
    for (const Refusal &r : refusals) {
        char out[80];
        SectionDetail detail;
        // Filled with junk so that a field the reader leaves unset cannot match by luck, above all
        // the empty other name.
        std::memset(&detail, 0x5A, sizeof detail);
        EXPECT_EQ(pb_read_palette_detail(reinterpret_cast<const uint8_t *>(r.data.data()),
                                         uint32_t(r.data.size()), out, r.capacity, &detail), -1);
        EXPECT_EQ(detail.fault, r.fault) << r.data;
        EXPECT_EQ(detail.offset, r.offset) << r.data;
        EXPECT_STREQ(detail.other, r.other) << r.data;
    }
    const std::string good = "[Palette]\nMoon\n[Palette]\nMOON";
    char out[80];
    SectionDetail detail;
    EXPECT_EQ(pb_read_palette_detail(reinterpret_cast<const uint8_t *>(good.data()),
                                     uint32_t(good.size()), out, 80, &detail), 2);
    EXPECT_EQ(detail.fault, SectionFault::none);
}

TEST(SectionReader, NullArgumentsRefused) {
    const uint8_t data[] = "[Palette]\nMoon";
    char out[80] = "untouched";
    // 14 counts the text without the literal's terminator. With no data the output is not touched,
    // not even emptied, which the next line checks.
    EXPECT_EQ(pb_read_palette_name(nullptr, 14, out, 80), -1);
    EXPECT_STREQ(out, "untouched");
    EXPECT_EQ(pb_read_palette_name(data, 14, nullptr, 80), -1);
    EXPECT_EQ(pb_read_palette_name(data, 14, out, 80), 1);
    EXPECT_STREQ(out, "Moon");
}

TEST(SectionReader, LengthBoundsTheScan) {
    // The same text is cut at 14, 10 and 9 bytes. The first cut falls inside the last word, and
    // the name is what lies within the length, so "Moonlight" gives "Moon".
    const std::string data = "[Palette]\nMoonlight";
    EXPECT_EQ(run(data.substr(0, 14)).name, "Moon");
    EXPECT_EQ(run(data.substr(0, 10)).count, -1);   // token and line break only
    EXPECT_EQ(run(data.substr(0, 9)).count, 0);     // token with nothing after it
}

}  // namespace
