/*
 * Checks conversions of path text between UTF-8 and UTF-16, the long form of full paths, the
 * printable form of names and game names turned into UTF-8. Small wrappers give a conversion a
 * buffer filled with a marker, check the terminator at the returned length and hand back a plain
 * value that tables of cases can compare. A negative length means refusal and becomes a value of
 * its own, so that a refused text and an empty one stay apart. The last test reads the log's
 * shared report buffer, which it resets first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry/path_text.h"
#include "entry/report_text.h"
#include "reference/latin1.h"

namespace {

using units = std::vector<uint16_t>;

// A refusal comes back as the single unit 0xFFFF, which none of the accepted cases expects. The
// text is passed by c_str(), so a case cannot hold a NUL.
units wide(const std::string &text, uint32_t capacity = 1024) {
    // The filler is not zero, so the zero checked at out[n] must have been written by the call.
    std::vector<uint16_t> out(capacity, 0xBEEF);
    const int32_t n = wgpath_to_wide(text.c_str(), out.data(), capacity);
    if (n < 0) return {0xFFFF};
    EXPECT_EQ(out[size_t(n)], 0);
    return units(out.begin(), out.begin() + n);
}

// Here the input carries an explicit count and no terminator; for an empty vector the count is 0
// and the pointer may be null.
std::string narrow(const units &text, uint32_t capacity = 1024) {
    std::string out(capacity, '#');
    const int32_t n = wgpath_from_wide(text.data(), uint32_t(text.size()), &out[0], capacity);
    if (n < 0) return "<refused>";
    EXPECT_EQ(out[size_t(n)], '\0');
    return out.substr(0, size_t(n));
}

// A pair example: U+1F388 less 0x10000 is 0xF388, whose upper ten bits give 0xD83C and lower ten
// 0xDF88. A lone surrogate is kept as three bytes (0xD800 as ED A0 80), so even such a name
// survives the round trip.
TEST(PathText, NamesConvertBothWaysUnchanged) {
    struct Case { const char *what; std::string utf8; units utf16; };
    const Case cases[] = {
        {"ASCII", "Bob.baby", {'B', 'o', 'b', '.', 'b', 'a', 'b', 'y'}},
        {"Latin-1 letter", "Zo\xC3\xAB", {'Z', 'o', 0xEB}},
        {"Japanese", "\xE6\x97\xA5\xE6\x9C\xAC.baby", {0x65E5, 0x672C, '.', 'b', 'a', 'b', 'y'}},
        {"outside the basic plane", "\xF0\x9F\x8E\x88", {0xD83C, 0xDF88}},
        {"highest code point", "\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
        {"the replacement character Wine lists for bytes that are no text", "a\xEF\xBF\xBD",
         {'a', 0xFFFD}},
        {"lone high surrogate", "\xED\xA0\x80x", {0xD800, 'x'}},
        {"lone low surrogate at the end", "x\xED\xBF\xBF", {'x', 0xDFFF}},
        {"control characters", "cr\r\nlf", {'c', 'r', '\r', '\n', 'l', 'f'}},
        {"empty", "", {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(wide(c.utf8), c.utf16) << c.what;
        EXPECT_EQ(narrow(c.utf16), c.utf8) << c.what;
    }
}

// One bad sequence refuses the whole text; the good bytes around it give no partial result. F4 90
// 80 80 would decode to 0x110000, one past the last code point.
TEST(PathText, TextThatIsNoUtf8IsRefused) {
    const char *refused[] = {
        "\xE9t\xE9",            // Latin-1 bytes
        "\xC0\x80",             // overlong NUL
        "\xE0\x80\xAF",         // overlong '/'
        "\xF0\x8F\xBF\xBF",     // overlong three-byte character
        "\xF4\x90\x80\x80",     // beyond U+10FFFF
        "\xF5\x80\x80\x80",     // no such lead byte
        "\x80",                 // a continuation byte alone
        "\xE6\x97",             // cut short
        "\xE6\x97x",            // broken by an ASCII byte
    };
    for (const char *text : refused) EXPECT_EQ(wide(text), units{0xFFFF}) << text;
}

TEST(PathText, ConversionsRespectTheirCapacity) {
    // "ab" needs three units, "\xE6\x97\xA5" two (one and the terminator), an emoji three.
    EXPECT_EQ(wide("ab", 3), (units{'a', 'b'}));
    // The terminator counts against the capacity, and a text that does not fit is refused, not
    // cut.
    EXPECT_EQ(wide("ab", 2), units{0xFFFF});
    EXPECT_EQ(wide("\xF0\x9F\x8E\x88", 3), (units{0xD83C, 0xDF88}));
    EXPECT_EQ(wide("\xF0\x9F\x8E\x88", 2), units{0xFFFF});
    EXPECT_EQ(narrow({0x65E5}, 4), "\xE6\x97\xA5");
    // The three bytes of the character fill the buffer and leave no room for the terminator.
    EXPECT_EQ(narrow({0x65E5}, 3), "<refused>");
    // 767 ASCII characters fill a path buffer exactly.
    const std::string longest(767, 'p');
    EXPECT_EQ(narrow(wide(longest, 768), 768), longest);
    EXPECT_EQ(wide(longest, 767), units{0xFFFF});
    uint16_t out[4];
    // Null pointers and a capacity of 0 must give exactly -1; the wrappers above accept any
    // negative value.
    EXPECT_EQ(wgpath_to_wide(nullptr, out, 4), -1);
    EXPECT_EQ(wgpath_to_wide("a", out, 0), -1);
    EXPECT_EQ(wgpath_from_wide(out, 0, nullptr, 4), -1);
}

// Widens and narrows char by char, so it suits ASCII paths only.
std::string long_form(const std::string &full, uint32_t capacity = 1024) {
    const units in(full.begin(), full.end());
    std::vector<uint16_t> out(capacity, 0xBEEF);
    const int32_t n = wgpath_long_form(in.data(), uint32_t(in.size()), out.data(), capacity);
    if (n < 0) return "<refused>";
    EXPECT_EQ(out[size_t(n)], 0);
    return std::string(out.begin(), out.begin() + n);
}

TEST(PathText, LongFormOfFullPaths) {
    struct Case { const char *full; const char *expected; };
    const Case cases[] = {
        {"C:\\Games\\Wigglings\\Chromaweavers.log", "\\\\?\\C:\\Games\\Wigglings\\Chromaweavers.log"},
        {"z:\\tmp\\x", "\\\\?\\z:\\tmp\\x"},
        {"\\\\server\\share\\Wigglings\\x", "\\\\?\\UNC\\server\\share\\Wigglings\\x"},
        {"\\\\?\\C:\\already", "\\\\?\\C:\\already"},
        {"\\\\.\\pipe\\name", "\\\\.\\pipe\\name"},
        {"Wigglings\\x", "<refused>"},
        {"C:relative", "<refused>"},
        {"\\rooted", "<refused>"},
        {"\\\\\\three", "<refused>"},
        {"", "<refused>"},
    };
    for (const Case &c : cases) EXPECT_EQ(long_form(c.full), c.expected) << c.full;
    // A drive path of 767 characters takes 771 units and the terminator.
    const std::string longest = "C:\\" + std::string(764, 'p');
    EXPECT_EQ(long_form(longest, 772), "\\\\?\\" + longest);
    EXPECT_EQ(long_form(longest, 771), "<refused>");
}

// This conversion has no refusal: the length is unsigned and the result is terminated even when
// the text is cut.
std::string printable(const std::string &text, uint32_t capacity = 256) {
    std::string out(capacity, '#');
    const uint32_t n = wgpath_printable(text.c_str(), &out[0], capacity);
    EXPECT_EQ(out[n], '\0');
    return out.substr(0, n);
}

// Marks are given per byte, not per character: the two bytes of NEL become two marks and the three
// of a lone surrogate become three.
TEST(PathText, PrintableNamesKeepTextAndMarkEverythingElse) {
    struct Case { const char *what; std::string name; std::string expected; };
    const Case cases[] = {
        {"plain", "Bob.baby", "Bob.baby"},
        {"Japanese kept as UTF-8", "\xE6\x97\xA5\xE6\x9C\xAC.baby", "\xE6\x97\xA5\xE6\x9C\xAC.baby"},
        {"CR LF in a name", "cr\r\nlf.baby", "cr??lf.baby"},
        {"tab, DEL", "a\tb\x7F", "a?b?"},
        {"C1 control NEL", "a\xC2\x85z", "a??z"},
        {"a Latin-1 byte", "lat\xE9.baby", "lat?.baby"},
        {"a lone surrogate as the system may list it", "x\xED\xA0\x80y", "x???y"},
        {"a sequence cut short", "ab\xE6\x97", "ab??"},
    };
    for (const Case &c : cases) EXPECT_EQ(printable(c.name), c.expected) << c.what;
    // Cut before the first character that does not fit; each byte taken gives one byte.
    EXPECT_EQ(printable("\xE6\x97\xA5\xE6\x9C\xAC", 6), "\xE6\x97\xA5");
    // Six bytes of text and the terminator need seven. With six, five are left for text, so the
    // second character is dropped whole.
    EXPECT_EQ(printable("\xE6\x97\xA5\xE6\x9C\xAC", 7), "\xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_EQ(printable("ab", 1), "");
    char out[1] = {'#'};
    EXPECT_EQ(wgpath_printable(nullptr, out, 1), 0u);
    EXPECT_EQ(out[0], '\0');
}

// A name that already reads as UTF-8 is kept and the decoder is not applied; only other bytes go
// through it. Decoded, "Caf\xE9" takes five bytes and the terminator, hence the limit between
// capacities 6 and 5.
TEST(PathText, GameNamesBecomeUtf8FromTheirOwnEncoding) {
    struct Case { const char *what; std::string name; TextDecoder decode; uint32_t capacity; std::string expected; };
    const Case cases[] = {
        {"ASCII", "Hat.clo", latin1, 64, "Hat.clo"},
        {"UTF-8 already", "Caf\xC3\xA9.clo", latin1, 64, "Caf\xC3\xA9.clo"},
        {"surrogates encoded one by one, kept as they are", "\xED\xA0\xBD\xED\xB8\x80", latin1, 64,
         "\xED\xA0\xBD\xED\xB8\x80"},
        {"the code page's bytes", "Caf\xE9.clo", latin1, 64, "Caf\xC3\xA9.clo"},
        {"no decoder for them", "Caf\xE9.clo", nullptr, 64, "<refused>"},
        {"exactly fits", "Caf\xE9", latin1, 6, "Caf\xC3\xA9"},
        {"one byte short", "Caf\xE9", latin1, 5, "<refused>"},
        {"empty", "", latin1, 1, ""},
    };
    for (const Case &c : cases) {
        std::string out(c.capacity, '#');
        const int32_t n = wgpath_name_utf8(c.name.c_str(), c.decode, &out[0], c.capacity);
        EXPECT_EQ(n < 0 ? "<refused>" : out.substr(0, size_t(n)), c.expected) << c.what;
        // A refusal must still leave an empty string in the buffer, so out[0] is checked then.
        EXPECT_EQ(out[n < 0 ? 0 : size_t(n)], '\0') << c.what;
    }
}

TEST(PathText, TheLogTakesNamesInPrintableForm) {
    // The comparison below covers everything in report.msg up to loglen, so text left from earlier
    // would break it.
    log_reset();
    logstr("Toy: ");
    logname("C:\\Wigg\r\nlings\\\xE6\x97\xA5.toy");
    EXPECT_EQ(std::string(report.msg, report.loglen), "Toy: C:\\Wigg??lings\\\xE6\x97\xA5.toy");
}

}  // namespace
