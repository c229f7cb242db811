// Presentation kernels: mapping and carrying ownership into a relay drawport, the
// two-sided background clip and row clearing, row digests, plane refresh from live rows,
// and the palette conversions.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "present/relay_core.h"

namespace {

// The two ends of the 32-bit range give the tables coordinates whose sums and differences do not
// fit in int32_t. A rectangle from lo to hi, for example, is 4294967295 wide.
constexpr int32_t lo = std::numeric_limits<int32_t>::min();
constexpr int32_t hi = std::numeric_limits<int32_t>::max();

GameRect at(int32_t x, int32_t y, int32_t w = 10, int32_t h = 10) { return {x, y, x + w, y + h}; }

// FNV-1a stopped right after the last byte's XOR, written out from its definition.
uint32_t recognition(const uint8_t *bytes, size_t count) {
    uint32_t h = 0x811C9DC5u;
    for (size_t i = 0; i < count; ++i) {
        h ^= bytes[i];
        // Without the last multiplication, one more by the prime gives the ordinary FNV-1a value;
        // PresentPalettes uses that to check the palette digest against rows_digest. With no bytes
        // the loop does not run and the offset basis is returned.
        if (i + 1 < count) h *= 0x01000193u;
    }
    return h;
}

bool equal(const Transfer &a, const Transfer &b) {
    return a.src_x == b.src_x && a.src_y == b.src_y && a.dst_x == b.dst_x && a.dst_y == b.dst_y &&
           a.width == b.width && a.height == b.height;
}

struct MapCase {
    const char *name;
    GameRect source, destination;
    int32_t sox, soy, dox, doy, sw, sh, dw, dh;
    int expected;
    Transfer transfer;
};

// A transfer is accepted when both rectangles have the same nonempty size and, with their origins
// added, lie entirely inside their planes. Nothing is trimmed here: one pixel outside refuses the
// whole copy, and the output is left as it was.
TEST(PresentRelayTransfer, WholeDestinationOrNothing) {
    // Right and bottom edges are exclusive, so at(191, 0) ends at 201 and is one too far for a
    // plane 200 wide. The bounds are tested after adding the origin: 190 + 1 + 10 = 201 fails,
    // while -1 + 1 = 0 passes. A plane side of 8192 is accepted; 8193 is refused although the
    // rectangle would fit in it.
    const MapCase cases[] = {
        {"one to one", at(100, 50), at(20, 30), 0, 0, 0, 0, 640, 480, 200, 200, 1,
         {100, 50, 20, 30, 10, 10}},
        {"source origin", at(100, 50), at(20, 30), 5, 7, 0, 0, 640, 480, 200, 200, 1,
         {105, 57, 20, 30, 10, 10}},
        {"destination origin", at(100, 50), at(20, 30), 0, 0, 3, 4, 640, 480, 200, 200, 1,
         {100, 50, 23, 34, 10, 10}},
        {"fills the destination", at(0, 0, 200, 200), at(0, 0, 200, 200), 0, 0, 0, 0, 640, 480,
         200, 200, 1, {0, 0, 0, 0, 200, 200}},
        {"one past the right edge", at(0, 0), at(191, 0), 0, 0, 0, 0, 640, 480, 200, 200, 0, {}},
        {"one past the bottom edge", at(0, 0), at(0, 191), 0, 0, 0, 0, 640, 480, 200, 200, 0, {}},
        {"origin pushes it out", at(0, 0), at(190, 0), 0, 0, 1, 0, 640, 480, 200, 200, 0, {}},
        {"left of the destination", at(0, 0), at(-1, 0), 0, 0, 0, 0, 640, 480, 200, 200, 0, {}},
        {"origin brings it in", at(0, 0), at(-1, -2), 0, 0, 1, 2, 640, 480, 200, 200, 1,
         {0, 0, 0, 0, 10, 10}},
        {"above the destination", at(0, 0), at(0, -1), 0, 0, 0, 0, 640, 480, 200, 200, 0, {}},
        {"source trimmed on the left", at(-1, 0), at(0, 0), 0, 0, 0, 0, 640, 480, 200, 200, 0,
         {}},
        {"source trimmed on the right", at(635, 0), at(0, 0), 0, 0, 0, 0, 640, 480, 200, 200, 0,
         {}},
        {"sizes differ", at(0, 0, 10, 10), at(0, 0, 11, 10), 0, 0, 0, 0, 640, 480, 200, 200, 0,
         {}},
        {"empty destination", at(0, 0, 0, 10), at(0, 0, 0, 10), 0, 0, 0, 0, 640, 480, 200, 200,
         0, {}},
        {"destination width 0", at(0, 0), at(0, 0), 0, 0, 0, 0, 640, 480, 0, 200, 0, {}},
        {"destination height 8193", at(0, 0), at(0, 0), 0, 0, 0, 0, 640, 480, 200, 8193, 0, {}},
        {"destination 8192 wide", at(0, 0), at(8182, 0), 0, 0, 0, 0, 8192, 480, 8192, 200, 1,
         {0, 0, 8182, 0, 10, 10}},
        {"source plane 0 wide", at(0, 0), at(0, 0), 0, 0, 0, 0, 0, 480, 200, 200, 0, {}},
        {"overflowing origin", at(0, 0), {hi - 5, 0, hi, 10}, 0, 0, hi, 0, 640, 480, 200, 200, 0,
         {}},
        {"lowest destination", {lo, lo, lo + 10, lo + 10}, at(0, 0), 0, 0, 0, 0, 640, 480, 200,
         200, 0, {}},
    };
    for (const MapCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The -1 marks occur in no expected transfer, so a call that refuses after writing some of
        // the fields is caught by the comparison below.
        Transfer t{-1, -1, -1, -1, -1, -1};
        const Transfer untouched = t;
        ASSERT_EQ(wg17_relay_transfer(&c.source, &c.destination, c.sox, c.soy, c.dox, c.doy,
                                      c.sw, c.sh, c.dw, c.dh, &t),
                  c.expected);
        EXPECT_TRUE(equal(t, c.expected ? c.transfer : untouched));
    }
    GameRect r = at(0, 0);
    Transfer t;
    EXPECT_EQ(wg17_relay_transfer(nullptr, &r, 0, 0, 0, 0, 640, 480, 200, 200, &t), 0);
    EXPECT_EQ(wg17_relay_transfer(&r, nullptr, 0, 0, 0, 0, 640, 480, 200, 200, &t), 0);
    EXPECT_EQ(wg17_relay_transfer(&r, &r, 0, 0, 0, 0, 640, 480, 200, 200, nullptr), 0);
}

// A 16 x 8 stage and a 12 x 6 destination holding a copy of stage (2, 1) .. (9, 4) at (3, 2).
struct RelayPlanes {
    static constexpr int32_t sw = 16, sh = 8, dw = 12, dh = 6;
    uint8_t indices[sw * sh], owner[sw * sh], destination[dw * dh], relay[dw * dh];
    Transfer t{2, 1, 3, 2, 8, 4};

    RelayPlanes() {
        // The indices run from 10 to 137, all different and none equal to the key index 253. The
        // owner is 0 at every third pixel and 1..5 elsewhere, so both owned and unowned pixels
        // fall inside the transfer.
        for (int32_t i = 0; i < sw * sh; ++i) {
            indices[i] = uint8_t(10 + i);
            owner[i] = uint8_t(i % 3 == 0 ? 0 : 1 + i % 5);
        }
        std::memset(destination, 7, sizeof destination);
        for (int32_t y = 0; y < t.height; ++y)
            for (int32_t x = 0; x < t.width; ++x)
                destination[(t.dst_y + y) * dw + t.dst_x + x] =
                    indices[(t.src_y + y) * sw + t.src_x + x];
        std::memset(relay, 0xEE, sizeof relay);
    }
    uint8_t &source_index(int32_t y, int32_t x) { return indices[(t.src_y + y) * sw + t.src_x + x]; }
    uint8_t &copied(int32_t y, int32_t x) { return destination[(t.dst_y + y) * dw + t.dst_x + x]; }
    int32_t claim(const Transfer *transfer) {
        return wg17_relay_claim(indices, owner, sw, sh, destination, relay, dw, dh, transfer);
    }
};

TEST(PresentRelayClaim, CarriesOwnersOfVerifiedPixels) {
    RelayPlanes p;
    // Stage pixel (3, 2) is number 35 and has owner 1 + 35 % 5 = 1. With an ordinary index it
    // would be carried, so the 0 expected for it below comes from the key rule alone. The copy is
    // set to 253 as well, or the whole claim would fail its comparison.
    p.source_index(1, 1) = 253;   // the key index carries no owner
    p.copied(1, 1) = 253;
    int32_t expected = 0;
    for (int32_t y = 0; y < p.t.height; ++y)
        for (int32_t x = 0; x < p.t.width; ++x) {
            const int32_t s = (p.t.src_y + y) * p.sw + p.t.src_x + x;
            expected += p.indices[s] != 253 && p.owner[s] != 0;
        }
    ASSERT_GT(expected, 0);
    EXPECT_EQ(p.claim(&p.t), expected);
    for (int32_t y = 0; y < p.dh; ++y)
        for (int32_t x = 0; x < p.dw; ++x) {
            const bool inside = x >= p.t.dst_x && x < p.t.dst_x + p.t.width && y >= p.t.dst_y &&
                                y < p.t.dst_y + p.t.height;
            const uint8_t got = p.relay[y * p.dw + x];
            if (!inside) {
                EXPECT_EQ(got, 0xEE) << x << "," << y;   // outside the transfer: untouched
                continue;
            }
            // Leads back from a destination pixel to its stage pixel by taking off the destination
            // offset and adding the source one. Destination (3, 2) gives stage (2, 1), number 18,
            // whose owner is 0: that 0 must be written over the 0xEE mark.
            const int32_t s = (p.t.src_y + y - p.t.dst_y) * p.sw + p.t.src_x + x - p.t.dst_x;
            EXPECT_EQ(got, p.indices[s] == 253 ? 0 : p.owner[s]) << x << "," << y;
        }
}

TEST(PresentRelayClaim, RefusesMismatchesAndBadGeometry) {
    {
        RelayPlanes p;
        // This is the last pixel of the last row, so the 31 pixels before it compare equal. The
        // relay still has to be 0xEE throughout, which means that no owner may be written until
        // the comparison is complete.
        p.copied(3, 7) ^= 1;   // the game drew something other than a plain copy
        EXPECT_EQ(p.claim(&p.t), 0);
        for (uint8_t b : p.relay) EXPECT_EQ(b, 0xEE);
    }
    {
        RelayPlanes p;   // only keyed pixels owned: verified, but nothing to carry
        for (int32_t y = 0; y < p.t.height; ++y)
            for (int32_t x = 0; x < p.t.width; ++x) p.source_index(y, x) = p.copied(y, x) = 253;
        // The result is 0 here as well, so a caller cannot tell from it whether a transfer was
        // refused or was verified with no owners to carry.
        EXPECT_EQ(p.claim(&p.t), 0);
    }
    struct Bad {
        const char *name;
        Transfer t;
    };
    // Apart from the huge width, each row breaks one bound and keeps the others. The stage is 16 x
    // 8 and the destination 12 x 6: 9 + 8 = 17 and 5 + 4 = 9 leave the stage, 5 + 8 = 13 and 3 + 4
    // = 7 leave the destination. With width hi, adding the start column no longer fits in 32 bits.
    const Bad bad[] = {
        {"zero width", {2, 1, 3, 2, 0, 4}},
        {"negative height", {2, 1, 3, 2, 8, -1}},
        {"negative source x", {-1, 1, 3, 2, 8, 4}},
        {"negative destination y", {2, 1, 3, -1, 8, 4}},
        {"past the source's right", {9, 1, 3, 2, 8, 4}},
        {"past the source's bottom", {2, 5, 3, 0, 8, 4}},
        {"past the destination's right", {2, 1, 5, 2, 8, 4}},
        {"past the destination's bottom", {2, 1, 3, 3, 8, 4}},
        {"huge width", {2, 1, 3, 2, hi, 4}},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.name);
        RelayPlanes p;
        EXPECT_EQ(p.claim(&b.t), 0);
        for (uint8_t v : p.relay) EXPECT_EQ(v, 0xEE);
    }
    RelayPlanes p;
    EXPECT_EQ(wg17_relay_claim(nullptr, p.owner, p.sw, p.sh, p.destination, p.relay, p.dw, p.dh, &p.t), 0);
    EXPECT_EQ(wg17_relay_claim(p.indices, p.owner, 0, p.sh, p.destination, p.relay, p.dw, p.dh, &p.t), 0);
    EXPECT_EQ(wg17_relay_claim(p.indices, p.owner, p.sw, p.sh, p.destination, p.relay, p.dw, -6, &p.t), 0);
    EXPECT_EQ(wg17_relay_claim(p.indices, p.owner, p.sw, p.sh, p.destination, p.relay, p.dw, p.dh, nullptr), 0);
}

// The destination read bottom-up where it lies, with padded rows: the same owners as from
// the packed plane, the copied indices recorded over the transfer, nothing else written.
TEST(PresentRelayClaim, ReadsABottomUpDestinationAndRecordsItsIndices) {
    for (const bool mismatch : {false, true}) {
        SCOPED_TRACE(mismatch ? "the game drew more than a copy" : "a plain copy");
        RelayPlanes p;
        // The changed pixel is in the third row of the transfer, after two rows that match.
        // Neither the relay nor the recorded indices may show those two rows, so both outputs
        // depend on the whole comparison.
        if (mismatch) p.copied(2, 5) ^= 1;
        constexpr int32_t pitch = RelayPlanes::dw + 4;
        std::vector<uint8_t> bitmap(size_t(pitch) * RelayPlanes::dh, 0x55);
        for (int32_t y = 0; y < RelayPlanes::dh; ++y)
            std::memcpy(bitmap.data() + size_t(RelayPlanes::dh - 1 - y) * pitch,
                        p.destination + y * RelayPlanes::dw, RelayPlanes::dw);
        // Plane row 0 is stored last, at offset 5 * 16 = 80. Starting there with a step of -pitch
        // makes the kernel walk the plane from top to bottom although the memory runs the other
        // way.
        const uint8_t *top = bitmap.data() + size_t(RelayPlanes::dh - 1) * pitch;
        uint8_t relay[RelayPlanes::dw * RelayPlanes::dh], recorded[sizeof relay];
        std::memset(relay, 0xEE, sizeof relay);
        std::memset(recorded, 0xDD, sizeof recorded);
        const int32_t carried =
            relay_claim_rows(p.indices, p.owner, p.sw, p.sh, top, -pitch, recorded, relay, p.dw,
                             p.dh, &p.t);
        // claim() fills p.relay from the packed plane, so it has to run before the memcmp below.
        // In the mismatch round both counts are 0 and both relays keep their 0xEE.
        EXPECT_EQ(carried, p.claim(&p.t));
        EXPECT_EQ(std::memcmp(relay, p.relay, sizeof relay), 0);
        for (int32_t y = 0; y < p.dh; ++y)
            for (int32_t x = 0; x < p.dw; ++x) {
                const bool inside = !mismatch && x >= p.t.dst_x && x < p.t.dst_x + p.t.width &&
                                    y >= p.t.dst_y && y < p.t.dst_y + p.t.height;
                EXPECT_EQ(recorded[y * p.dw + x], inside ? p.destination[y * p.dw + x] : 0xDD)
                    << x << "," << y;
            }
    }
}

struct BackgroundCase {
    const char *name;
    GameRect source, destination;
    int32_t sox, soy, dox, doy, sw, sh, dw, dh;
    int expected;
    Transfer transfer;
};

// Here rectangles are clipped where the relay transfer refuses them. What is cut from the left or
// top of one side is cut from the other too, so pixels stay paired, and the remaining size is
// limited by both drawports. Unequal sizes, an empty or inverted rectangle, or nothing left after
// clipping give 0.
TEST(PresentBackgroundTransfer, ClipsAgainstBothDrawports) {
    // With the source at x -3 and the destination at -5, cutting 3 columns gives 0 and -2; cutting
    // 2 more gives 2 and 0, with 10 - 3 - 2 = 5 columns left. The rectangles from lo to hi come
    // out as 640 x 480 at 0, 0, although their width does not fit in int32_t.
    const BackgroundCase cases[] = {
        {"inside both", at(10, 20), at(30, 40), 0, 0, 0, 0, 640, 480, 800, 600, 1,
         {10, 20, 30, 40, 10, 10}},
        {"origins added", at(10, 20), at(30, 40), 1, 2, 3, 4, 640, 480, 800, 600, 1,
         {11, 22, 33, 44, 10, 10}},
        {"source at x -3", at(-3, 0), at(50, 0), 0, 0, 0, 0, 640, 480, 800, 600, 1,
         {0, 0, 53, 0, 7, 10}},
        {"then destination at x -2", at(-3, 0), at(-5, 0), 0, 0, 0, 0, 640, 480, 800, 600, 1,
         {2, 0, 0, 0, 5, 10}},
        {"source at y -4 by its origin", at(0, 0), at(0, 50), 0, -4, 0, 0, 640, 480, 800, 600, 1,
         {0, 0, 0, 54, 10, 6}},
        {"limited by the source", at(635, 475), at(0, 0), 0, 0, 0, 0, 640, 480, 800, 600, 1,
         {635, 475, 0, 0, 5, 5}},
        {"limited by the destination", at(0, 0), at(796, 597), 0, 0, 0, 0, 640, 480, 800, 600, 1,
         {0, 0, 796, 597, 4, 3}},
        {"limited by both", at(630, 0), at(795, 0), 0, 0, 0, 0, 640, 480, 800, 600, 1,
         {630, 0, 795, 0, 5, 10}},
        {"nothing left in x", at(-10, 0), at(0, 0), 0, 0, 0, 0, 640, 480, 800, 600, 0, {}},
        {"source right of its drawport", at(640, 0), at(0, 0), 0, 0, 0, 0, 640, 480, 800, 600, 0,
         {}},
        {"destination below its drawport", at(0, 0), at(0, 600), 0, 0, 0, 0, 640, 480, 800, 600,
         0, {}},
        {"widths differ", at(0, 0, 10, 10), at(0, 0, 9, 10), 0, 0, 0, 0, 640, 480, 800, 600, 0,
         {}},
        {"heights differ", at(0, 0, 10, 10), at(0, 0, 10, 11), 0, 0, 0, 0, 640, 480, 800, 600, 0,
         {}},
        {"empty", at(5, 5, 0, 3), at(5, 5, 0, 3), 0, 0, 0, 0, 640, 480, 800, 600, 0, {}},
        {"inverted", {10, 10, 5, 20}, {10, 10, 5, 20}, 0, 0, 0, 0, 640, 480, 800, 600, 0, {}},
        {"source width 0", at(0, 0), at(0, 0), 0, 0, 0, 0, 0, 480, 800, 600, 0, {}},
        {"destination height 8193", at(0, 0), at(0, 0), 0, 0, 0, 0, 640, 480, 800, 8193, 0, {}},
        {"8192 square", at(8190, 8190), at(0, 0), 0, 0, 0, 0, 8192, 8192, 8192, 8192, 1,
         {8190, 8190, 0, 0, 2, 2}},
        {"extreme rectangles", {lo, lo, hi, hi}, {lo, lo, hi, hi}, 0, 0, 0, 0, 640, 480, 800, 600,
         1, {0, 0, 0, 0, 640, 480}},
        {"extreme origins", at(0, 0), at(0, 0), hi, hi, lo, lo, 640, 480, 800, 600, 0, {}},
    };
    for (const BackgroundCase &c : cases) {
        SCOPED_TRACE(c.name);
        Transfer t{-1, -1, -1, -1, -1, -1};
        const Transfer untouched = t;
        ASSERT_EQ(wg23_background_transfer(&c.source, &c.destination, c.sox, c.soy, c.dox, c.doy,
                                           c.sw, c.sh, c.dw, c.dh, &t),
                  c.expected);
        EXPECT_TRUE(equal(t, c.expected ? c.transfer : untouched));
    }
    GameRect r = at(0, 0);
    Transfer t;
    EXPECT_EQ(wg23_background_transfer(nullptr, &r, 0, 0, 0, 0, 64, 64, 64, 64, &t), 0);
    EXPECT_EQ(wg23_background_transfer(&r, &r, 0, 0, 0, 0, 64, 64, 64, 64, nullptr), 0);
}

// The row is compared in full before anything is written. If source and live agree, the owners
// become 0 and the recorded indices take the live bytes; the result counts owners that were
// nonzero, here 3, 4, 4 and 81. One different byte gives -1, which differs from the 0 of an empty
// row.
TEST(PresentBackgroundClearRow, ClearsOnlyIdenticalRows) {
    const uint8_t source[6] = {10, 11, 12, 13, 14, 15};
    uint8_t live[6] = {10, 11, 12, 13, 14, 15};
    uint8_t owner[6] = {3, 0, 4, 4, 0, 81};
    uint8_t indices[6] = {99, 99, 99, 99, 99, 99};
    EXPECT_EQ(wg23_background_clear_row(owner, indices, source, live, 6), 4);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(owner[i], 0);
        EXPECT_EQ(indices[i], live[i]);
    }

    uint8_t owner2[6] = {3, 0, 4, 4, 0, 81};
    uint8_t indices2[6] = {99, 99, 99, 99, 99, 99};
    for (int differ = 0; differ < 6; ++differ) {
        SCOPED_TRACE(differ);
        live[differ] ^= 0x40;
        EXPECT_EQ(wg23_background_clear_row(owner2, indices2, source, live, 6), -1);
        live[differ] ^= 0x40;
        const uint8_t kept[6] = {3, 0, 4, 4, 0, 81};
        EXPECT_EQ(std::memcmp(owner2, kept, 6), 0);
        for (uint8_t b : indices2) EXPECT_EQ(b, 99);
    }
    EXPECT_EQ(wg23_background_clear_row(owner2, indices2, source, live, 0), 0);
}

TEST(PresentBackgroundCarryRow, GivesBackRecordedOwnersOfPixelsStillRecorded) {
    // A restored row: pixels that hold the recorded index take the recorded owner (the key
    // index and unowned records never); pixels that hold another index stay unowned.
    const uint8_t recorded_indices[6] = {40, 41, 253, 43, 44, 45};
    const uint8_t recorded_owner[6] = {3, 3, 3, 0, 90, 5};
    const uint8_t indices[6] = {40, 99, 253, 43, 44, 45};
    uint8_t owner[6] = {0, 0, 0, 0, 7, 0};
    // Pixels 0, 4 and 5 end with their recorded owner, yet the result is 2. Pixel 4 already had
    // owner 7, so the count matches the rise in owned pixels, from one to three.
    EXPECT_EQ(wg23_background_carry_row(owner, indices, recorded_indices, recorded_owner, 6), 2);
    const uint8_t want[6] = {3, 0, 0, 0, 90, 5};
    EXPECT_EQ(std::memcmp(owner, want, 6), 0);
}

TEST(PresentOwnedRows, FindsAnyOwnerInTheWindow) {
    constexpr int32_t w = 8, h = 6;
    uint8_t owner[w * h] = {};
    owner[3 * w + 5] = 2;
    struct Case { int32_t first, last, x, width; int expected; };
    // Rows first..last are inclusive; columns run from x up to, but not including, x + width. The
    // owned pixel is in row 3, column 5, so windows over columns 0..4 and 6..7 both miss it by
    // one. The range 3..2 is reversed, covers no row and gives 0.
    const Case cases[] = {
        {0, 5, 0, 8, 1}, {3, 3, 5, 1, 1}, {3, 3, 0, 5, 0}, {3, 3, 6, 2, 0},
        {0, 2, 0, 8, 0}, {4, 5, 0, 8, 0}, {3, 2, 0, 8, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(owned_in_rows(owner, w, c.first, c.last, c.x, c.width), c.expected)
            << c.first << ".." << c.last << " x " << c.x << "+" << c.width;
}

TEST(PresentDigest, IsFnv1aOverTheCoveredBytesInRowOrder) {
    // Known FNV-1a values: "a" 0xE40C292C, "foobar" 0xBF9CF968, nothing 0x811C9DC5.
    const uint8_t a[] = {'a'};
    EXPECT_EQ(rows_digest(a, 1, 1, 0, 1), 0xE40C292Cu);
    EXPECT_EQ(rows_digest(a, 1, 0, 0, 1), 0x811C9DC5u);
    // "foobar" as the middle three bytes of two rows of pitch 5.
    const uint8_t block[] = {'x', 'f', 'o', 'o', 'y', 'z', 'b', 'a', 'r', 'w'};
    // Pitch 5, two rows, first column 1, three columns: the digest runs over "foo" and "bar" as
    // one sequence, without starting afresh at the second row. The outer bytes x, y, z and w are
    // stepped over.
    EXPECT_EQ(rows_digest(block, 5, 2, 1, 3), 0xBF9CF968u);
    uint8_t changed[sizeof block];
    std::memcpy(changed, block, sizeof block);
    changed[0] ^= 1;   // outside the columns: same digest
    changed[9] ^= 1;
    EXPECT_EQ(rows_digest(changed, 5, 2, 1, 3), 0xBF9CF968u);
    changed[7] ^= 1;   // inside
    EXPECT_NE(rows_digest(changed, 5, 2, 1, 3), 0xBF9CF968u);
}

TEST(PresentRefresh, LiveBytesReplaceIndicesAndDropChangedOwners) {
    // A 6 x 4 plane; the live block holds plane rows 1..2 bottom-up at pitch 8.
    constexpr int32_t w = 6, pitch = 8;
    uint8_t indices[w * 4], owner[w * 4];
    for (int i = 0; i < w * 4; ++i) {
        indices[i] = uint8_t(20 + i);
        owner[i] = 5;
    }
    uint8_t block[2 * pitch];
    std::memset(block, 0xAA, sizeof block);
    const Transfer t{1, 1, 0, 0, 4, 2};
    // The block reverses the rows but keeps the plane's own columns, not counted from the
    // transfer's left edge. Plane row 2 is at offset 0 and row 1 at offset 8, so plane (3, 2) is
    // byte 3 and plane (1, 1) is byte 9.
    for (int32_t row = 1; row <= 2; ++row)
        for (int32_t x = 1; x <= 4; ++x) block[(2 - row) * pitch + x] = indices[row * w + x];
    block[(2 - 2) * pitch + 3] = 200;   // plane (3, 2) changed
    block[(2 - 1) * pitch + 1] = 201;   // plane (1, 1) changed
    refresh_transfer(indices, owner, w, block, pitch, &t);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const bool changed = (x == 3 && y == 2) || (x == 1 && y == 1);
            EXPECT_EQ(owner[y * w + x], changed ? 0 : 5) << x << "," << y;
        }
    EXPECT_EQ(indices[2 * w + 3], 200);
    EXPECT_EQ(indices[1 * w + 1], 201);
    EXPECT_EQ(indices[0 * w + 0], 20);   // outside the transfer

    uint8_t fresh[4] = {1, 2, 3, 4};
    uint8_t rec[4] = {1, 9, 3, 9}, own[4] = {7, 7, 7, 0};
    // Entries 1 and 3 differ from the fresh bytes. Both take the new index; entry 1 loses its
    // owner 7, while entry 3 had none to lose.
    refresh_plane(rec, own, fresh, 4);
    const uint8_t want_owner[4] = {7, 0, 7, 0};
    EXPECT_EQ(std::memcmp(rec, fresh, 4), 0);
    EXPECT_EQ(std::memcmp(own, want_owner, 4), 0);
}

palette_t ramp() {
    palette_t p;
    for (uint32_t i = 0; i < 256; ++i) p[i] = (i * 0x010305u + 0x123456u) & 0xFFFFFFu;
    return p;
}

TEST(PresentPalettes, LivePaletteRecognitionAndNight) {
    uint8_t live[1024];
    // Four bytes make an entry, blue first. The first four are 3, 10, 17 and 24; the fourth is
    // dropped, which gives 0x110A03. Entry 255 starts at byte 1020.
    for (int i = 0; i < 1024; ++i) live[i] = uint8_t(i * 7 + 3);
    palette_t base;
    palette_from_bgrx(&base, live);
    EXPECT_EQ(base[0], 0x110A03u);                                       // 03 0A 11 18
    EXPECT_EQ(base[255], uint32_t(live[1022]) << 16 | uint32_t(live[1021]) << 8 | live[1020]);

    // The digest over blue, green, red of each entry, without the final multiplication.
    const palette_t p = ramp();
    uint8_t bgr[768];
    for (int i = 0; i < 256; ++i) {
        bgr[3 * i] = uint8_t(p[i]);
        bgr[3 * i + 1] = uint8_t(p[i] >> 8);
        bgr[3 * i + 2] = uint8_t(p[i] >> 16);
    }
    EXPECT_EQ(palette_recognition(&p), recognition(bgr, 768));
    EXPECT_EQ(palette_recognition(&p) * fnv_prime, rows_digest(bgr, 768, 1, 0, 768));
    palette_t top = p;
    top[17] |= 0xFF000000u;   // the top byte is not part of the digest
    EXPECT_EQ(palette_recognition(&top), palette_recognition(&p));
    palette_t other = p;
    // This flips a bit in the red of the last entry, byte 767 of the digest's input. It is XORed
    // in after the final multiplication, so a digest that stopped one byte early would miss it.
    other[255] ^= 0x010000u;   // the very last byte is
    EXPECT_NE(palette_recognition(&other), palette_recognition(&p));

    struct Channel { uint32_t day, night; };
    // A channel is scaled and rounded as (c * factor + 128) >> 8, with factor 116 for red, 117 for
    // green and 130 for blue. Red 0xFF gives (29580 + 128) >> 8 = 116, or 0x74. At 1, red gives
    // 244 >> 8 = 0 but blue 258 >> 8 = 1, hence 0x000001.
    const Channel cases[] = {
        {0x000000, 0x000000}, {0xFFFFFF, 0x747581}, {0x808080, 0x3A3B41},
        {0xFF0000, 0x740000}, {0x00FF00, 0x007500}, {0x0000FF, 0x000081}, {0x010101, 0x000001},
    };
    palette_t day{}, night;
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) day[i] = cases[i].day;
    day[200] = 0xAB123456u;   // a stray top byte is dropped
    night_palette(&night, &day);
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        EXPECT_EQ(night[i], cases[i].night) << std::hex << cases[i].day;
    EXPECT_EQ(night[200], ((0x12u * 116 + 128) >> 8) << 16 | ((0x34u * 117 + 128) >> 8) << 8 |
                              ((0x56u * 130 + 128) >> 8));
}

}  // namespace
