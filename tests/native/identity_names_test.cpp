// Baby names: equality, the save header reader, and the two readers of the name window
// kept in a baby object.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "palettes/baby_names.h"

namespace {

// Literal bytes, embedded NULs included.
template <size_t n>
std::string bytes(const char (&s)[n]) { return std::string(s, n - 1); }

// A heap block of exactly the bytes given, so that any read beyond it is caught.
struct Block {
    // std::string keeps a terminating NUL behind its data, which would hide a reader that runs one
    // byte too far; the copy leaves that NUL out. Empty data gives size 0 but still allocates one
    // byte, since !data.size() is then 1. The size initializer stands first because members are
    // initialized in declaration order.
    explicit Block(const std::string &data) : size(uint32_t(data.size())), bytes(new uint8_t[data.size() + !data.size()]) {
        std::memcpy(bytes.get(), data.data(), data.size());
    }
    uint32_t size;
    std::unique_ptr<uint8_t[]> bytes;
};

// What one call left behind: its return value and the text in the output buffer up to the first
// NUL.
struct Read {
    int result;
    std::string out;
};

// -- wg17_name_equal --------------------------------------------------------------------

struct EqualCase { const char *a; const char *b; int equal; };

// '@' and '[' lie directly before 'A' and after 'Z', so a fold that merely sets bit 0x20 would
// wrongly pair them with '`' and '{'. The last row does the same for high bytes: 0xDF and 0xFF
// differ only in that bit. In "\xE9mile" the high byte is identical and just the ASCII letters
// fold.
const EqualCase equal_cases[] = {
    {"Bob", "Bob", 1},
    {"Bob", "bob", 1},
    {"BOB", "bob", 1},
    {"A_b z", "a_B Z", 1},
    {"", "", 1},
    {"Bob", "Bo", 0},
    {"Bo", "Bob", 0},
    {"Bob", "Bobby", 0},
    {"Bob", "", 0},
    {"[", "{", 0},            // 0x5B and 0x7B differ only in the case bit; not letters
    {"@", "`", 0},
    {"^", "~", 0},
    {"\xC9mile", "\xE9mile", 0},   // Latin-1 letters are not folded
    {"\xE9mile", "\xE9MILE", 1},
    {"\xFF", "\xDF", 0},
};

TEST(NameEqual, Table) {
    for (const EqualCase &c : equal_cases) {
        EXPECT_EQ(wg17_name_equal(c.a, c.b), c.equal) << '"' << c.a << "\" vs \"" << c.b << '"';
        // Equality has to be symmetric, so a comparison that stops at the end of its first
        // argument fails here on "Bob" against "Bobby".
        EXPECT_EQ(wg17_name_equal(c.b, c.a), c.equal) << "swapped: " << c.a;
    }
}

// -- wg17_live_name ---------------------------------------------------------------------

Read live(const std::string &source, uint32_t length, uint32_t capacity) {
    Block block(source);
    // Capacity 0 still needs a valid pointer to pass, hence the minimum of one byte. The '#' fill
    // tells an output that was cleared to "" from one that was never written.
    std::unique_ptr<char[]> out(new char[capacity ? capacity : 1]);
    std::memset(out.get(), '#', capacity ? capacity : 1);
    // length is passed apart from the block size so that a case can announce fewer bytes than
    // exist. It must not exceed the block.
    const int r = wg17_live_name(block.bytes.get(), length, out.get(), capacity);
    // strnlen bounds the scan because the buffer may hold no NUL at all, as when capacity is 1 and
    // the '#' stays in place.
    return {r, capacity ? std::string(out.get(), strnlen(out.get(), capacity)) : std::string()};
}

struct LiveCase {
    const char *what;
    std::string source;
    int result;
    std::string name;          // expected out; "" on every refusal
    uint32_t capacity = 80;
    int length = -1;           // -1: the whole source
};

// 79 characters plus the terminator exactly fill the default capacity of 80. The string is defined
// ahead of the tables that use it, because objects in one file are initialized in order of
// definition.
const std::string n79(79, 'n');

// bytes() drops only the NUL the compiler adds, so bytes("Bob\0") is four bytes and bytes("Bob")
// has no terminator. With length 3 the NUL at index 3 is out of reach and the name is refused;
// with length 4 it counts. Literals are split after some hex escapes because "\x01b" would
// otherwise be read as one escape. Capacity 1 has no room for a character and a terminator, and
// there the '#' must survive.
const LiveCase live_cases[] = {
    {"plain", bytes("Bob\0"), 1, "Bob"},
    {"rest of the save follows", bytes("Bob\0::\x01junk"), 1, "Bob"},
    {"inner blanks and dots", bytes("Baby B. Blue\0"), 1, "Baby B. Blue"},
    {"bytes 0x80..0xFF kept", bytes("Zo\xEB\xFF\x80\0"), 1, "Zo\xEB\xFF\x80"},
    {"one character", bytes("A\0"), 1, "A"},
    {"79 characters", n79 + bytes("\0"), 1, n79},
    {"80 characters", n79 + bytes("n\0"), 0, ""},
    {"empty", bytes("\0Bob\0"), 0, ""},
    {"begins with a blank", bytes(" Bob\0"), 0, ""},
    {"a single blank", bytes(" \0"), 0, ""},
    {"ends with a blank", bytes("Bob \0"), 0, ""},
    {"ends with a dot", bytes("Bob.\0"), 0, ""},
    {"no terminator", bytes("Bob"), 0, ""},
    {"terminator beyond length", bytes("Bob\0"), 0, "", 80, 3},
    {"terminator at the last byte of length", bytes("Bob\0"), 1, "Bob", 80, 4},
    {"tab", bytes("Bo\tb\0"), 0, ""},
    {"0x01", bytes("Bo\x01" "b\0"), 0, ""},
    {"0x1F", bytes("Bo\x1F" "b\0"), 0, ""},
    {"0x7F", bytes("Bo\x7F" "b\0"), 0, ""},
    {"line feed", bytes("Bob\n\0"), 0, ""},
    {"capacity 2 fits one character", bytes("A\0"), 1, "A", 2},
    {"capacity 2 refuses two", bytes("AB\0"), 0, "", 2},
    {"capacity 1", bytes("A\0"), 0, "#", 1},
    {"length 0", bytes("A\0"), 0, "", 80, 0},
};

TEST(LiveName, Table) {
    for (const LiveCase &c : live_cases) {
        const uint32_t length = c.length < 0 ? uint32_t(c.source.size()) : uint32_t(c.length);
        const Read r = live(c.source, length, c.capacity);
        EXPECT_EQ(r.result, c.result) << c.what;
        EXPECT_EQ(r.out, c.name) << c.what;
    }
}

TEST(LiveName, RefusalsSayWhy) {
    struct Why { std::string source; NameFault fault; uint32_t at; uint8_t character; };
    // at is the offset of the offending byte from the start of the source: in "Bo:b" the colon is
    // at 2. It and character stay 0 for the other faults. An 80-character name reports no_end, not
    // a fault of its own, because its terminator at index 80 lies outside the 80 bytes of
    // capacity.
    const Why whys[] = {
        {bytes("Bob\0"), NameFault::none, 0, 0},
        {bytes("\0Bob"), NameFault::empty, 0, 0},
        {bytes(" Bob\0"), NameFault::leading_blank, 0, 0},
        {bytes("Bob.\0"), NameFault::trailing, 0, 0},
        {bytes("Bob \0"), NameFault::trailing, 0, 0},
        {bytes("Bo:b\0"), NameFault::character, 2, ':'},
        {bytes("Bob\t\0"), NameFault::character, 3, '\t'},
        {bytes("Bob"), NameFault::no_end, 0, 0},
        {n79 + bytes("n\0"), NameFault::no_end, 0, 0},
    };
    for (const Why &w : whys) {
        Block block(w.source);
        char out[80];
        NameCheck check;
        const int r = wg17_live_name_check(block.bytes.get(), uint32_t(w.source.size()), out, 80, &check);
        EXPECT_EQ(r, w.fault == NameFault::none ? 1 : 0);
        EXPECT_EQ(check.fault, w.fault) << w.source;
        EXPECT_EQ(check.at, w.at) << w.source;
        EXPECT_EQ(check.character, w.character) << w.source;
    }
}

TEST(LiveName, EveryReservedCharacterIsRefused) {
    for (const char c : std::string("\\/:*?\"<>|")) {
        // Length 5 covers "Bo", the character under test, "b" and the terminator.
        const Read r = live(std::string("Bo") + c + bytes("b\0"), 5, 80);
        EXPECT_EQ(r.result, 0) << c;
        EXPECT_EQ(r.out, "") << c;
    }
}

TEST(LiveName, EveryControlByteIsRefusedAndEveryOtherByteKept) {
    // The loop starts at 1 because a 0 would end the name after "A", and strchr would also find it
    // as the end of its list. Placing the byte between "A" and "Z" keeps the rules for a leading
    // blank and a trailing blank or dot out of play, so both are expected to be kept here.
    for (int c = 1; c < 256; ++c) {
        const Read r = live(std::string("A") + char(c) + bytes("Z\0"), 4, 80);
        const bool refused = c < 0x20 || c == 0x7F || std::strchr("\\/:*?\"<>|", c);
        EXPECT_EQ(r.result, refused ? 0 : 1) << c;
        if (!refused) EXPECT_EQ(r.out, std::string("A") + char(c) + "Z") << c;
    }
}

TEST(LiveName, NullArguments) {
    uint8_t source[] = {'A', 0};
    char out[8] = "#######";
    EXPECT_EQ(wg17_live_name(nullptr, 2, out, 8), 0);
    EXPECT_EQ(wg17_live_name(source, 2, nullptr, 8), 0);
    EXPECT_EQ(wg17_live_name(source, 2, out, 0), 0);
    // The first call passed this same buffer with capacity 8, so the check also shows that a null
    // source leaves out alone, unlike the refusals in the table that clear it.
    EXPECT_EQ(out[0], '#');   // capacity 0: out is not touched
}

// -- wg17_save_matches ------------------------------------------------------------------

struct SaveCase { const char *what; std::string save; const char *name; int match; };

// The name starts after a two-byte word, so four bytes are the least that can match: the word, one
// character and the terminator. "Bob." is refused although both sides agree, because the header
// name must first pass the rules for a live name. In the last row the word takes up "Bo", which
// leaves "b" to compare.
const SaveCase save_cases[] = {
    {"same name", bytes("\x01\x02" "Bob\0body[Palette]\nRose\n"), "Bob", 1},
    {"letter case differs", bytes("\x01\x02" "Bob\0body"), "bOB", 1},
    {"longer name", bytes("\x01\x02" "Bob\0body"), "Bobby", 0},
    {"shorter name", bytes("\x01\x02" "Bobby\0"), "Bob", 0},
    {"four bytes", bytes("\x01\x02" "A\0"), "a", 1},
    {"three bytes", bytes("\x01\x02" "A"), "A", 0},
    {"header refused", bytes("\x01\x02" "Bob.\0"), "Bob.", 0},
    {"name not terminated", bytes("\x01\x02" "Bob"), "Bob", 0},
    {"word is not part of the name", bytes("Bo" "b\0"), "Bob", 0},
};

TEST(SaveMatches, Table) {
    for (const SaveCase &c : save_cases) {
        Block block(c.save);
        EXPECT_EQ(wg17_save_matches(block.bytes.get(), block.size, c.name), c.match) << c.what;
    }
    // This save would match "A", so the null argument is the sole reason for each 0 below.
    uint8_t save[] = {1, 2, 'A', 0};
    EXPECT_EQ(wg17_save_matches(nullptr, 4, "A"), 0);
    EXPECT_EQ(wg17_save_matches(save, 4, nullptr), 0);
}

// -- wg17_field_matches -----------------------------------------------------------------

struct FieldCase {
    const char *what;
    std::string window;
    // Index of the first character of the name; a length byte, if there is one, sits at position -
    // 1.
    uint32_t position;
    const char *name;
    int match;
    int count = -1;   // -1: the whole window
};

// The field cases keep c_str() pointers into this string, so it must be initialized before them
// and outlive them. 31 is the last length whose length byte is still below a blank (0x20).
const std::string n31(31, 'n');

// Text that matches still needs proof that the name ends there. A preceding length byte equal to
// the name's length L is enough, even at the end of the window. Otherwise a byte below 0x20 must
// follow within count. With "\x04" "Bob\0" at position 1, the 4 is not L = 3, but the NUL at index
// 4 settles it; with count 4 that NUL is out of reach and the result is 0. At position 0 there is
// no length byte to consult.
const FieldCase field_cases[] = {
    {"length byte counts the name", bytes("\x03" "Bob"), 1, "bob", 1},
    {"followed by a letter", bytes("Bobby\0"), 0, "bob", 0},
    {"followed by a terminator", bytes("Bob\0"), 0, "bob", 1},
    {"length byte counts the terminator", bytes("\x04" "Bob\0"), 1, "Bob", 1},
    {"length byte counts a control byte", bytes("\x04" "Bob\x1F"), 1, "Bob", 1},
    {"length byte L + 1 before a longer name", bytes("\x04" "Bobs\0"), 1, "Bob", 0},
    {"length byte L + 1, then a blank", bytes("\x04" "Bob "), 1, "Bob", 0},
    {"length byte L + 1, window ends after the name", bytes("\x04" "Bob"), 1, "Bob", 0},
    {"length byte L + 1, count ends after the name", bytes("\x04" "Bob\0"), 1, "Bob", 0, 4},
    {"the longer name has its own length byte", bytes("\x04" "Bobs\0"), 1, "Bobs", 1},
    {"length byte off by one below", bytes("\x02" "Bobx"), 1, "Bob", 0},
    {"length byte off by two", bytes("\x05" "Bobx"), 1, "Bob", 0},
    {"followed by 0x1F", bytes("Bob\x1F"), 0, "Bob", 1},
    {"followed by a blank", bytes("Bob "), 0, "Bob", 0},
    {"window ends after the name", bytes("Bob"), 0, "Bob", 0},
    {"count ends after the name", bytes("Bob\0"), 0, "Bob", 0, 3},
    {"name runs past count", bytes("\x03" "Bob"), 1, "Bob", 0, 3},
    {"letter case folded both ways", bytes("bOb\0"), 0, "BoB", 1},
    {"Latin-1 not folded", bytes("\xC9t\0"), 0, "\xE9t", 0},
    {"different name", bytes("\x03" "Bib\0"), 1, "Bob", 0},
    {"position at count", bytes("Bob\0"), 4, "Bob", 0},
    {"position beyond count", bytes("Bob\0"), 9, "Bob", 0},
    {"empty name", bytes("\0\0"), 0, "", 0},
    {"31 characters, length byte 31", "\x1F" + n31, 1, n31.c_str(), 1},
    {"31 characters, length byte 32", "\x20" + n31 + '\0', 1, n31.c_str(), 1},
    {"31 characters, length byte 32, no terminator", "\x20" + n31, 1, n31.c_str(), 0},
    {"31 characters, length byte 33", "\x21" + n31, 1, n31.c_str(), 0},
    {"inside a window", bytes("\x09\x11\x00\x03" "Bob" "\x7F\x55"), 4, "bob", 1},
};

TEST(FieldMatches, Table) {
    for (const FieldCase &c : field_cases) {
        Block block(c.window);
        const uint32_t count = c.count < 0 ? block.size : uint32_t(c.count);
        EXPECT_EQ(wg17_field_matches(block.bytes.get(), count, c.position, c.name), c.match) << c.what;
    }
    // Position 0 with name "B" would match here, so the two refusals come from the null arguments
    // alone.
    const uint8_t window[] = {'B', 0};
    EXPECT_EQ(wg17_field_matches(nullptr, 2, 0, "B"), 0);
    EXPECT_EQ(wg17_field_matches(window, 2, 0, nullptr), 0);
}

// -- wg17_tagged_name -------------------------------------------------------------------

Read tagged(const std::string &window, uint32_t start, uint32_t capacity, int count = -1) {
    Block block(window);
    std::unique_ptr<char[]> out(new char[capacity ? capacity : 1]);
    std::memset(out.get(), '#', capacity ? capacity : 1);
    // Terminating the filled buffer makes it a readable string even when the call writes nothing:
    // capacity 80 then yields 79 '#'.
    out[(capacity ? capacity : 1) - 1] = '\0';
    const uint32_t n = count < 0 ? block.size : uint32_t(count);
    const int r = wg17_tagged_name(block.bytes.get(), n, start, out.get(), capacity);
    return {r, std::string(out.get())};
}

struct TaggedCase {
    const char *what;
    std::string window;
    int result;
    std::string name;   // the name on 1
    // Index of the first byte of the name, directly after the 0x01 tag; start 0 is refused because
    // no tag can precede it.
    uint32_t start = 1;
    uint32_t capacity = 80;
    int count = -1;
};

// A field is the tag 0x01, the name, one blank, four digits and a NUL. In "\x01" "Bob 0042\0" the
// name is at 1 to 3, the blank at 4, the digits at 5 to 8 and the NUL at 9, so count 10 accepts it
// and count 9 does not. The suffix is taken from the end: "Bob  0042" leaves "Bob " with a
// trailing blank, and "Bob 00042" has a digit where the blank belongs. Capacity limits the name
// alone, so "A 0042" fits in 2.
const TaggedCase tagged_cases[] = {
    {"tagged name", bytes("\x01" "Bob 0042\0"), 1, "Bob"},
    {"two digits", bytes("\x01" "Bob 42\0"), 0, ""},
    {"two blanks before the digits", bytes("\x01" "Bob  0042\0"), 0, ""},
    {"name ends with a dot", bytes("\x01" "Bob. 0042\0"), 0, ""},
    {"name begins with a blank", bytes("\x01" " Bob 0042\0"), 0, ""},
    {"inner blank and dot", bytes("\x01" "B. Bob 9999\0"), 1, "B. Bob"},
    {"one-character name", bytes("\x01" "A 0000\0"), 1, "A"},
    {"field of exactly five bytes", bytes("\x01" " 0042\0"), 0, ""},
    {"letter among the digits", bytes("\x01" "Bob 00a2\0"), 0, ""},
    {"no blank before the digits", bytes("\x01" "Bob_0042\0"), 0, ""},
    {"five digits", bytes("\x01" "Bob 00042\0"), 0, ""},
    {"digit ends the name", bytes("\x01" "Bob0 0042\0"), 1, "Bob0"},
    {"no terminator", bytes("\x01" "Bob 0042"), 0, ""},
    {"terminator beyond count", bytes("\x01" "Bob 0042\0"), 0, "", 1, 80, 9},
    {"terminator at the last counted byte", bytes("\x01" "Bob 0042\0"), 1, "Bob", 1, 80, 10},
    {"byte before start is not 0x01", bytes("\x02" "Bob 0042\0"), 0, ""},
    {"start 0", bytes("Bob 0042\0"), 0, "", 0},
    {"start at count", bytes("\x01\0"), 0, "", 2},
    {"control byte in the name", bytes("\x01" "B\x1F" "b 0042\0"), 0, ""},
    {"0x7F in the name", bytes("\x01" "B\x7F" "b 0042\0"), 0, ""},
    {"0x80..0xFF in the name", bytes("\x01" "Zo\xEB 0042\0"), 1, "Zo\xEB"},
    {"capacity 2 takes one character", bytes("\x01" "A 0042\0"), 1, "A", 1, 2},
    {"capacity 2 refuses two", bytes("\x01" "AB 0042\0"), 0, "", 1, 2},
    {"capacity 1", bytes("\x01" "A 0042\0"), 0, "", 1, 1},
    {"79 characters", "\x01" + n79 + bytes(" 1234\0"), 1, n79},
    {"80 characters", "\x01" + n79 + bytes("n 1234\0"), 0, ""},
    {"window of a baby object, tag at 7",
     bytes("\x10\x20\x30\x40\x50\x60\x70\x01" "Daisy Mae 2024\0\x03Bob\0\x33"), 1, "Daisy Mae", 8},
};

TEST(TaggedName, Table) {
    for (const TaggedCase &c : tagged_cases) {
        const Read r = tagged(c.window, c.start, c.capacity, c.count);
        EXPECT_EQ(r.result, c.result) << c.what;
        // A refusal here must leave the buffer as it was, whereas wg17_live_name clears it on most
        // refusals. The expected '#' run is one shorter than the buffer because tagged() put a NUL
        // in the last place.
        if (c.result == 1) EXPECT_EQ(r.out, c.name) << c.what;
        else EXPECT_EQ(r.out, std::string((c.capacity ? c.capacity : 1) - 1, '#')) << c.what << ": out touched";
    }
}

TEST(TaggedName, EveryReservedCharacterIsRefused) {
    for (const char c : std::string("\"*/:<>?\\|")) {
        // Tag, blank, digits and terminator are all in order, so the inserted character is what
        // causes the refusal.
        const Read r = tagged(std::string("\x01" "Bo") + c + bytes("b 0042\0"), 1, 80);
        EXPECT_EQ(r.result, 0) << c;
    }
}

TEST(TaggedName, NullArguments) {
    const uint8_t window[] = {1, 'A', ' ', '0', '0', '4', '2', 0};
    char out[8];
    EXPECT_EQ(wg17_tagged_name(nullptr, 8, 1, out, 8), 0);
    EXPECT_EQ(wg17_tagged_name(window, 8, 1, nullptr, 8), 0);
    EXPECT_EQ(wg17_tagged_name(window, 8, 1, out, 0), 0);
    // The same arguments without a null or a zero capacity succeed, which proves the window itself
    // was not what the calls above refused.
    EXPECT_EQ(wg17_tagged_name(window, 8, 1, out, 8), 1);
    EXPECT_STREQ(out, "A");
}

}  // namespace
