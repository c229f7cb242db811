// Garments without the game: the name rules of garment files, and the walk over a figure's
// garment records and ball kinds against an image of game memory built here, read through
// the same reader interface the module gives the walk.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "clothing/figure_layout.h"
#include "clothing/garment_names.h"
#include "clothing/garment_records.h"

namespace {

// ---------------------------------------------------------------------------------------
// Names

struct NameCase {
    std::string name;
    bool ok;
    // Compared only when both the rule and the case accept the name. A refused name must leave an
    // empty string whatever stands here.
    std::string out;
};

std::string repeat(char c, size_t n) { return std::string(n, c); }

// Three boundary groups sit in this table. An ending counts as present only if it is exactly
// ".clo" in either case, so "a.clox" and "xclo" still get one appended. The base starts after the
// last slash of either kind. The length limit of 63 applies to the whole input, directory
// included: "dir\" plus 59 letters is 63 and passes, plus 60 is 64 and fails although the base
// alone would fit.
const std::vector<NameCase> &name_cases() {
    static const std::vector<NameCase> cases = {
        {"Bow", true, "Bow.clo"},
        {"Bow.clo", true, "Bow.clo"},
        {"bow.CLO", true, "bow.CLO"},
        {"Clothes\\Bow", true, "Bow.clo"},
        {"a/b\\Bow.clo", true, "Bow.clo"},
        {"abc", true, "abc.clo"},
        {"clo", true, "clo.clo"},
        {"xclo", true, "xclo.clo"},
        {"a.clox", true, "a.clox.clo"},
        {" Bow", true, " Bow.clo"},
        {"Red Bow.clo", true, "Red Bow.clo"},
        {"\xE9t\xE9", true, "\xE9t\xE9.clo"},
        {"", false, ""},
        {"dir\\", false, ""},
        {"dir/", false, ""},
        {".clo", false, ""},
        {".hidden", false, ""},
        {"Bow.", false, ""},
        {"Bow ", false, ""},
        {"B*w", false, ""},
        {"B:w", false, ""},
        {"B?w", false, ""},
        {"B\"w", false, ""},
        {"B<w", false, ""},
        {"B>w", false, ""},
        {"B|w", false, ""},
        {"B\tw", false, ""},
        {"B\x7Fw", false, ""},
        {"d*r\\Bow", true, "Bow.clo"},   // only the base is checked for these characters
        {repeat('a', 63), true, repeat('a', 63) + ".clo"},
        {repeat('a', 59) + ".clo", true, repeat('a', 59) + ".clo"},
        {"dir\\" + repeat('b', 59), true, repeat('b', 59) + ".clo"},
        {repeat('a', 64), false, ""},
        {"dir\\" + repeat('b', 60), false, ""},
    };
    return cases;
}

TEST(GarmentNames, Rules) {
    for (const NameCase &c : name_cases()) {
        std::vector<uint8_t> bytes(c.name.begin(), c.name.end());
        // Padding to 200 zero bytes terminates each name and leaves far more than 64 bytes
        // available, so the 64-letter cases are refused for their length and not for a short
        // buffer.
        bytes.resize(200, 0);
        char out[garment_name_capacity];
        // Filling the buffer with a non-zero letter makes the empty result on refusal meaningful:
        // the function has to write the terminator itself.
        std::memset(out, 'x', sizeof out);
        const int ok = wg18_garment_name(bytes.data(), uint32_t(bytes.size()), out);
        EXPECT_EQ(ok, c.ok ? 1 : 0) << "[" << c.name << "]";
        if (ok && c.ok) EXPECT_EQ(std::string(out), c.out) << "[" << c.name << "]";
        if (!ok) EXPECT_STREQ(out, "") << "[" << c.name << "]";
    }
}

// The character field is filled only for the two faults that concern one byte, character and
// control, and is 0 for the others. A path ending in a separator reports empty, because nothing is
// left after the directory part is cut off.
TEST(GarmentNames, RefusalsSayWhy) {
    struct Why { std::string name; GarmentNameFault fault; uint8_t character; };
    const Why whys[] = {
        {"Bow", GarmentNameFault::none, 0},           {"", GarmentNameFault::empty, 0},
        {"dir\\", GarmentNameFault::empty, 0},       {".hidden", GarmentNameFault::leading_dot, 0},
        {"Bow.", GarmentNameFault::trailing, 0},      {"Bow ", GarmentNameFault::trailing, 0},
        {"B?w", GarmentNameFault::character, '?'},    {"B\tw", GarmentNameFault::control, '\t'},
        {repeat('a', 64), GarmentNameFault::no_end, 0},
    };
    for (const Why &w : whys) {
        std::vector<uint8_t> bytes(w.name.begin(), w.name.end());
        bytes.resize(200, 0);
        char out[garment_name_capacity];
        GarmentNameCheck check;
        const int ok = wg18_garment_name_check(bytes.data(), uint32_t(bytes.size()), out, &check);
        EXPECT_EQ(ok, w.fault == GarmentNameFault::none ? 1 : 0) << "[" << w.name << "]";
        EXPECT_EQ(check.fault, w.fault) << "[" << w.name << "]";
        EXPECT_EQ(check.character, w.character) << "[" << w.name << "]";
    }
}

TEST(GarmentNames, LongestNameFillsTheEntryAndShortBuffersEndTheScan) {
    const std::string longest = repeat('n', 63);
    char out[garment_name_capacity];
    // The 64 bytes are the 63 letters and the terminator, so the name ends on the last byte that
    // may be read. With ".clo" appended the result has 67 characters, which leaves room in the
    // entry for just the terminator.
    ASSERT_EQ(wg18_garment_name(reinterpret_cast<const uint8_t *>(longest.c_str()), 64, out), 1);
    EXPECT_EQ(std::strlen(out), garment_name_capacity - 1);
    // Only `available` bytes are read: a name that does not end within them is refused.
    const uint8_t bow[3] = {'B', 'o', 'w'};
    EXPECT_EQ(wg18_garment_name(bow, sizeof bow, out), 0);
    EXPECT_EQ(wg18_garment_name(nullptr, 64, out), 0);
}

// ---------------------------------------------------------------------------------------
// The record walk

// Game memory: regions at fixed addresses; a read outside them fails.
struct Memory {
    // Keyed by base address. Regions must not overlap, since put and read both use the first one
    // that holds the whole range, and a range running across two neighbouring regions is not
    // found.
    std::map<uint32_t, std::vector<uint8_t>> regions;
    // Counts attempts, failed ones included, so a test can tell whether a second load touched
    // memory at all.
    int reads = 0;

    // Creates the region zeroed, so a field a test never sets reads as 0. Asking again for an
    // existing base keeps its bytes up to the new size.
    std::vector<uint8_t> &region(uint32_t base, size_t size) {
        auto &r = regions[base];
        r.resize(size, 0);
        return r;
    }
    void put32(uint32_t address, uint32_t value) { put(address, &value, 4); }
    // A write outside the regions is a mistake in the test's own setup, so it fails the test,
    // whereas read reports the same condition to the walk as an ordinary result.
    void put(uint32_t address, const void *data, size_t n) {
        for (auto &[base, bytes] : regions)
            if (address >= base && address + n <= base + bytes.size()) {
                std::memcpy(bytes.data() + (address - base), data, n);
                return;
            }
        ADD_FAILURE() << "no region holds " << std::hex << address;
    }
    int read(uint32_t address, void *buffer, uint32_t length) {
        ++reads;
        // The sum is widened to 64 bits so that an address near the top of the 32-bit range cannot
        // wrap round and seem to lie inside a region.
        for (auto &[base, bytes] : regions)
            if (address >= base && uint64_t(address) + length <= base + bytes.size()) {
                std::memcpy(buffer, bytes.data() + (address - base), length);
                return 1;
            }
        return 0;
    }
};

// The reader callbacks take no context argument, so the memory they serve is reached through this
// pointer. It must be set before each load and refers to a Figure local to a test, so it is valid
// only while that Figure lives.
Memory *memory = nullptr;
std::map<std::string, uint8_t> kinds;   // garment kind by the name a record carries
std::vector<std::string> resolved;      // names asked for, in order

int read_memory(uint32_t address, void *buffer, uint32_t length) {
    return memory->read(address, buffer, length);
}
// Logs each request before looking it up, repeats included, so the log shows which records got as
// far as having their name resolved. A name missing from the table gives 1, the same value that a
// garment ball claimed by no record ends up with.
uint8_t kind_of(const char *name) {
    resolved.push_back(name);
    const auto found = kinds.find(name);
    return found == kinds.end() ? 1 : found->second;
}
const GarmentReader reader = {read_memory, kind_of};

// These bases are spaced so that no two regions overlap. The largest fixed one, the ball list,
// takes 645 * 48 = 30960 bytes and ends before 0x80000. Tests use 0x7FFF0000, which no region
// covers, as a pointer that cannot be read.
constexpr uint32_t figure = 0x10000, data = 0x20000, list = 0x40000;
constexpr uint32_t flats = 0x50000, adds = 0x60000, ball_list = 0x70000;
constexpr uint32_t garment_object = 0x80000, other_figure = 0x90000;

// A figure of n body balls and m extra balls; balls listed in `garment` are garment
// balls (kind 19 for extra balls, a garment byte for body balls).
struct Figure {
    Memory mem;
    uint32_t n, m;
    int flat_count = 0, add_count = 0;

    // Builds a consistent figure first, with each ball of kind 1 and both record vectors pointed
    // at their storage but empty. Tests then add records and overwrite single fields to break one
    // thing at a time.
    Figure(uint32_t body, uint32_t extra, const std::vector<uint32_t> &garment) : n(body), m(extra) {
        mem.region(figure, 0x200);
        mem.region(data, 0x4000);
        mem.region(list, 0x18 + 645);
        mem.region(flats, 16 * garment_record::flat_size);
        mem.region(adds, 16 * garment_record::add_size);
        mem.region(ball_list, 645 * 48);
        mem.region(garment_object, 0x10);
        mem.region(other_figure, 0x200);
        mem.put32(figure + figure_field::data, data);
        mem.put32(data + figure_data::body_balls, n);
        mem.put32(data + figure_data::extra_balls, m);
        mem.put32(data + figure_data::garment_list, list);
        for (uint32_t b = 0; b < n + m && b < 645; ++b)
            mem.put32(data + figure_data::ball_kinds + 4 * b, 1);
        // The two groups of balls are marked in different places: an extra ball by its entry in
        // the kinds table, a body ball by its byte in the garment list. With n = 11, ball 4 gets a
        // byte and ball 11 gets kind 19.
        for (uint32_t b : garment) {
            if (b >= n) mem.put32(data + figure_data::ball_kinds + 4 * b, 19);
            else mem.put(list + garment_list::ball_bytes + b, "\x01", 1);
        }
        mem.put32(garment_object + garment_record::object_figure, figure);
        // Points at an address no region covers and that differs from the main figure's data, so
        // this figure cannot pass for the one being walked.
        mem.put32(other_figure + figure_field::data, 0x30000);
        mem.put32(list + garment_list::flat_first, flats);
        mem.put32(list + garment_list::add_first, adds);
    }
    // Appends a record and returns its address so that a test can spoil its fields afterwards.
    // Each call rewrites the vector's count, so a test that wants a bad count has to set it after
    // its last record.
    uint32_t flat(const char *name, const std::vector<uint32_t> &balls) {
        const uint32_t at = flats + uint32_t(flat_count++) * garment_record::flat_size;
        // Each record owns 16 entries of 48 bytes, 768 in all. A longer list would run into the
        // entries of the next record.
        const uint32_t entries = ball_list + uint32_t(flat_count - 1) * 48 * 16;
        mem.put32(at + garment_record::class_word, garment_record::flat_class);
        mem.put(at + garment_record::name, name, std::strlen(name) + 1);
        mem.put32(at + garment_record::object, garment_object);
        mem.put32(at + garment_record::flat_list, entries);
        mem.put32(at + garment_record::flat_entries, uint32_t(balls.size()));
        // Only the first word of each 48-byte entry, the ball index, is filled in.
        for (size_t i = 0; i < balls.size(); ++i) mem.put32(entries + uint32_t(i) * 48, balls[i]);
        mem.put32(list + garment_list::flat_count, uint32_t(flat_count));
        return at;
    }
    // The run is counted from the first extra ball, not from ball 0: in a figure of 11 body balls,
    // first 0 and count 2 mean balls 11 and 12.
    uint32_t add(const char *name, uint32_t first, uint32_t count) {
        const uint32_t at = adds + uint32_t(add_count++) * garment_record::add_size;
        mem.put32(at + garment_record::class_word, garment_record::add_class);
        mem.put(at + garment_record::name, name, std::strlen(name) + 1);
        mem.put32(at + garment_record::object, garment_object);
        mem.put32(at + garment_record::add_count, count);
        mem.put32(at + garment_record::add_first, first);
        mem.put32(list + garment_list::add_count, uint32_t(add_count));
        return at;
    }
};

struct Walk {
    ClothingState state{};
    // Starts at a value the loader is not expected to return, so a walk that never ran cannot look
    // like a success or a failure.
    int result = -1;
};

// Starts from a zeroed state each time. A state that already holds this figure would not be read
// again, and counters would carry over from an earlier walk.
Walk walk(Figure &f) {
    Walk w;
    memory = &f.mem;
    resolved.clear();
    w.result = wg18_load_cloth_flags(&w.state, &reader, figure);
    return w;
}

std::vector<uint8_t> flags(const Walk &w) {
    return std::vector<uint8_t>(w.state.cloth_flags, w.state.cloth_flags + w.state.cloth_ball_count);
}

class GarmentRecords : public ::testing::Test {
protected:
    // Keys are matched exactly as the record carries them, with or without the ending. Plain.clo
    // maps to 1, so a record can claim a ball and still leave it stock.
    void SetUp() override { kinds = {{"Shirt.clo", 5}, {"Hat", 7}, {"Plain.clo", 1}}; }
};

TEST_F(GarmentRecords, FlatAndAddBallRecordsGiveTheirBallsTheirKinds) {
    Figure f(11, 3, {0, 1, 2, 11, 12, 13});
    f.flat("Shirt.clo", {0, 1, 2});
    f.add("Hat", 0, 2);
    f.add("Plain.clo", 2, 1);
    const Walk w = walk(f);
    ASSERT_EQ(w.result, 1);
    EXPECT_EQ(flags(w), (std::vector<uint8_t>{5, 5, 5, 0, 0, 0, 0, 0, 0, 0, 0, 7, 7, 1}));
    EXPECT_EQ(w.state.cloth_figure, figure);
    EXPECT_EQ(w.state.has_custom_cloth, 1);
    EXPECT_EQ(w.state.flat_records, 1u);
    EXPECT_EQ(w.state.add_records, 2u);
    // Three balls from Shirt.clo and two from Hat. The ball of Plain.clo, whose kind is 1, is not
    // in this sum.
    EXPECT_EQ(w.state.garment_matches, 5u);
    EXPECT_EQ(w.state.garment_rejects, 0u);
    EXPECT_EQ(resolved, (std::vector<std::string>{"Shirt.clo", "Hat", "Plain.clo"}));
}

TEST_F(GarmentRecords, GarmentBallsNoRecordClaimsStayStockAndBodyBallsStayBody) {
    Figure f(11, 2, {4, 11, 12});
    f.flat("Shirt.clo", {3, 4});   // ball 3 is a body ball: the record cannot take it
    const Walk w = walk(f);
    ASSERT_EQ(w.result, 1);
    EXPECT_EQ(w.state.cloth_flags[3], 0);
    EXPECT_EQ(w.state.cloth_flags[4], 5);
    EXPECT_EQ(w.state.cloth_flags[11], 1);
    EXPECT_EQ(w.state.cloth_flags[12], 1);
    EXPECT_EQ(w.state.garment_matches, 1u);
}

// Ball 1 is claimed three times. The second claim makes it stock, and the third does not bring its
// kind back although it carries the first record's name. Both later claims count, hence 2
// conflicts, while balls 0 and 2 keep the kinds of their single claims.
TEST_F(GarmentRecords, TwoRecordsClaimingOneBallMakeItStock) {
    Figure f(11, 0, {0, 1, 2});
    f.flat("Shirt.clo", {0, 1});
    f.flat("Hat", {1, 2});
    f.flat("Shirt.clo", {1});
    const Walk w = walk(f);
    ASSERT_EQ(w.result, 1);
    EXPECT_EQ(w.state.cloth_flags[0], 5);
    EXPECT_EQ(w.state.cloth_flags[1], 1);
    EXPECT_EQ(w.state.cloth_flags[2], 7);
    EXPECT_EQ(w.state.garment_conflicts, 2u);
}

TEST_F(GarmentRecords, ListEntriesOutsideTheFigureAreCountedAndTheOthersClaimed) {
    std::vector<uint32_t> all;
    for (uint32_t b = 0; b < 645; ++b) all.push_back(b);
    Figure f(600, 45, all);
    // With 600 + 45 balls the last valid index is 644, so 645 and 9999 are the two bad entries.
    f.flat("Shirt.clo", {3, 645, 644, 9999});
    const Walk w = walk(f);
    ASSERT_EQ(w.result, 1);
    EXPECT_EQ(w.state.cloth_ball_count, 645u);
    EXPECT_EQ(w.state.cloth_flags[3], 5);
    EXPECT_EQ(w.state.cloth_flags[644], 5);
    EXPECT_EQ(w.state.garment_bad_range, 2u);
    EXPECT_EQ(w.state.garment_rejects, 0u);   // an index out of range counts only the range
}

TEST_F(GarmentRecords, AddBallRunsOutsideTheExtraBallsClaimNothing) {
    const struct {
        uint32_t first, count;
    } runs[] = {{0, 0}, {2, 2}, {4, 1}, {0xFFFFFFFFu, 2}, {1, 0xFFFFFFFFu}};
    for (const auto &run : runs) {
        Figure f(11, 3, {11, 12, 13});
        f.add("Hat", run.first, run.count);
        const Walk w = walk(f);
        ASSERT_EQ(w.result, 1);
        EXPECT_EQ(w.state.garment_bad_range, 1u) << run.first << "+" << run.count;
        EXPECT_EQ(w.state.garment_rejects, 1u);
        EXPECT_EQ(w.state.add_records, 1u);
        EXPECT_EQ(flags(w), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1}));
        // The range is checked before the name is resolved, so a refused run never asks for a
        // kind.
        EXPECT_TRUE(resolved.empty());
    }
}

TEST_F(GarmentRecords, FlatListsTooLongOrUnreadableAreRangeErrors) {
    Figure f(11, 0, {0});
    const uint32_t a = f.flat("Shirt.clo", {0});
    // One more than the 645 balls a figure can have, so the list is refused by its length before
    // its contents matter.
    f.mem.put32(a + garment_record::flat_entries, 646);
    const uint32_t b = f.flat("Shirt.clo", {0});
    f.mem.put32(b + garment_record::flat_list, 0);
    const uint32_t c = f.flat("Shirt.clo", {0});
    f.mem.put32(c + garment_record::flat_list, 0x7FFF0000);
    f.flat("Hat", {});   // no entries: the name is still resolved
    const Walk w = walk(f);
    ASSERT_EQ(w.result, 1);
    EXPECT_EQ(w.state.garment_bad_range, 3u);
    EXPECT_EQ(w.state.garment_rejects, 3u);
    // Records refused for their range still count as records, unlike those refused for their class
    // or figure, which leave this counter alone.
    EXPECT_EQ(w.state.flat_records, 4u);
    EXPECT_EQ(w.state.cloth_flags[0], 1);
    EXPECT_EQ(resolved, std::vector<std::string>{"Hat"});
}

TEST_F(GarmentRecords, RecordsOfAnotherClassOrFigureAreRefusedAndEmptySlotsSkipped) {
    Figure f(11, 2, {0, 11, 12});
    const uint32_t wrong_class = f.flat("Shirt.clo", {0});
    f.mem.put32(wrong_class + garment_record::class_word, garment_record::add_class);
    const uint32_t empty = f.flat("Shirt.clo", {0});
    // A record without an object is an unused slot: it is passed over and adds to no counter,
    // which is why four spoiled records give only three bad ones.
    f.mem.put32(empty + garment_record::object, 0);
    const uint32_t other = f.add("Hat", 0, 1);
    // Placed so that the object's figure field falls on the first word of other_figure, which the
    // next line makes point to other_figure itself.
    f.mem.put32(other + garment_record::object, other_figure - garment_record::object_figure);
    f.mem.put32(other_figure, other_figure);   // ...whose figure has other data
    const uint32_t lost = f.add("Hat", 1, 1);
    f.mem.put32(lost + garment_record::object, 0x7FFF0000);
    const Walk w = walk(f);
    ASSERT_EQ(w.result, 1);
    EXPECT_EQ(w.state.garment_bad_record, 3u);
    EXPECT_EQ(w.state.garment_rejects, 3u);
    EXPECT_EQ(w.state.flat_records, 0u);
    EXPECT_EQ(w.state.add_records, 0u);
    EXPECT_EQ(flags(w)[0], 1);
    EXPECT_EQ(flags(w)[11], 1);
    EXPECT_TRUE(resolved.empty());
}

TEST_F(GarmentRecords, BadVectorsAreSkippedWholeAndTheOtherVectorStillWalked) {
    Figure f(11, 1, {0, 11});
    f.flat("Shirt.clo", {0});
    f.add("Hat", 0, 1);
    // The count is refused as a whole, so even the one good record in the vector is not walked and
    // ball 0 stays stock.
    f.mem.put32(list + garment_list::flat_count, 65);
    Walk w = walk(f);
    EXPECT_EQ(w.state.garment_bad_vector, 1u);
    EXPECT_EQ(w.state.cloth_flags[0], 1);
    EXPECT_EQ(w.state.cloth_flags[11], 7);

    f.mem.put32(list + garment_list::flat_count, 1);
    // A count of 1 with a null start makes the vector bad, whereas the unreadable but non-null
    // start further down is charged to the record.
    f.mem.put32(list + garment_list::add_first, 0);
    w = walk(f);
    EXPECT_EQ(w.state.garment_bad_vector, 1u);
    EXPECT_EQ(w.state.cloth_flags[0], 5);
    EXPECT_EQ(w.state.cloth_flags[11], 1);

    f.mem.put32(list + garment_list::add_first, 0x7FFF0000);   // records that cannot be read
    w = walk(f);
    EXPECT_EQ(w.state.garment_bad_record, 1u);
}

TEST_F(GarmentRecords, FiguresThatCannotBeReadLeaveNothingLoaded) {
    const struct {
        const char *name;
        uint32_t n, m;
    } shapes[] = {{"no body balls", 0, 3}, {"646 balls", 600, 46}, {"body too large", 646, 0},
                  {"extra count wraps", 2, 0xFFFFFFFFu}};
    for (const auto &shape : shapes) {
        Figure f(11, 0, {});
        f.mem.put32(data + figure_data::body_balls, shape.n);
        f.mem.put32(data + figure_data::extra_balls, shape.m);
        Walk w;
        // The state pretends that another figure is loaded, so the zeros checked below show that a
        // failed load clears it. This is also why the loader is called directly here, since walk
        // would begin with an empty state.
        w.state.cloth_figure = 0x1234;
        w.state.cloth_ball_count = 5;
        memory = &f.mem;
        EXPECT_EQ(wg18_load_cloth_flags(&w.state, &reader, figure), 0) << shape.name;
        EXPECT_EQ(w.state.cloth_ball_count, 0u) << shape.name;
        EXPECT_EQ(w.state.cloth_figure, 0u) << shape.name;
        EXPECT_EQ(w.state.cloth_flag_fail, 1u) << shape.name;
    }
    Figure f(11, 0, {});
    f.mem.put32(figure + figure_field::data, 0);
    EXPECT_EQ(walk(f).result, 0);
    Figure g(11, 0, {});
    // An unreadable list fails the whole load, whereas a null one means a figure without garments
    // and succeeds.
    g.mem.put32(data + figure_data::garment_list, 0x7FFF0000);   // garment bytes unreadable
    EXPECT_EQ(walk(g).result, 0);
}

TEST_F(GarmentRecords, AFigureWithoutGarmentsIsAllBodyAndALoadedFigureIsNotReadAgain) {
    Figure f(11, 0, {});
    f.mem.put32(data + figure_data::garment_list, 0);
    Walk w = walk(f);
    ASSERT_EQ(w.result, 1);
    EXPECT_EQ(flags(w), std::vector<uint8_t>(11, 0));
    EXPECT_EQ(w.state.has_custom_cloth, 0);
    const int reads = f.mem.reads;
    // Needs the same state as the first walk, since that is where the loaded figure is remembered.
    // The read count must not move at all.
    EXPECT_EQ(wg18_load_cloth_flags(&w.state, &reader, figure), 1);
    EXPECT_EQ(f.mem.reads, reads);
}

}  // namespace
