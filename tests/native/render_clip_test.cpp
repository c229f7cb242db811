// Clipping a pair of copy rectangles into a transfer inside the stage plane.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "render/visible_core.h"

namespace {

// The ends of int32_t, for cases whose widths or shifted edges do not fit in 32 bits.
constexpr int32_t lo = std::numeric_limits<int32_t>::min();
constexpr int32_t hi = std::numeric_limits<int32_t>::max();

// One call and its outcome. The origin is added to the source, and the plane size bounds the
// source, not the destination.
struct ClipCase {
    const char *name;
    GameRect source, destination;
    int32_t origin_x, origin_y, plane_width, plane_height;
    int expected;
    // In order: source x and y, destination x and y, width and height. Refused cases leave it
    // empty and it is not compared.
    Transfer transfer;   // when expected is 1
};

// Right and bottom are exclusive edges, added in plain int32_t, so the sums must not overflow:
// at(hi - 10, 0) just reaches hi. Wider rectangles are written out in the table as four edges.
GameRect at(int32_t x, int32_t y, int32_t w = 10, int32_t h = 10) { return {x, y, x + w, y + h}; }

// The table fixes these rules: both rectangles must have the same size, a trim on one side moves
// the other by the same amount, and an empty result is refused. A destination that would end
// beyond 0x8000 is refused too, not trimmed: an end of 32768 passes and 32769 does not.
TEST(RenderClip, TrimsAndRefusals) {
    // In "both trims in x" the source at -4 loses 4 columns, which moves the destination from -7
    // to -3; that loses 3 more, leaving source 3, destination 0 and width 3. In "origin cancels an
    // extreme left", lo + hi is -1, so one column goes and 9 remain. "source spanning all of
    // int32" passes although its destination ends at hi, because the 0x8000 limit applies to what
    // is left after the source is trimmed.
    const ClipCase cases[] = {
        {"inside", at(100, 50), at(300, 200), 0, 0, 640, 480, 1, {100, 50, 300, 200, 10, 10}},
        {"left edge of the source", at(-3, 0), at(0, 0), 0, 0, 640, 480, 1, {0, 0, 3, 0, 7, 10}},
        {"right edge of the source", at(635, 0), at(0, 0), 0, 0, 640, 480, 1,
         {635, 0, 0, 0, 5, 10}},
        {"top edge of the source", at(20, -4), at(0, 0), 0, 0, 640, 480, 1,
         {20, 0, 0, 4, 10, 6}},
        {"bottom edge of the source", at(20, 475), at(0, 0), 0, 0, 640, 480, 1,
         {20, 475, 0, 0, 10, 5}},
        {"left edge of the destination", at(100, 50), at(-2, 0), 0, 0, 640, 480, 1,
         {102, 50, 0, 0, 8, 10}},
        {"top edge of the destination", at(100, 50), at(7, -3), 0, 0, 640, 480, 1,
         {100, 53, 7, 0, 10, 7}},
        {"destination ends at 0x8000", at(0, 0), at(0x8000 - 10, 0x8000 - 10), 0, 0, 640, 480,
         1, {0, 0, 0x8000 - 10, 0x8000 - 10, 10, 10}},
        {"destination passes 0x8000 in x", at(0, 0), at(0x8000 - 9, 0), 0, 0, 640, 480, 0, {}},
        {"destination passes 0x8000 in y", at(0, 0), at(0, 0x8000 - 9), 0, 0, 640, 480, 0, {}},
        {"origin shifts the source", at(5, 5), at(0, 0), 10, 20, 640, 480, 1,
         {15, 25, 0, 0, 10, 10}},
        {"negative origin trims", at(5, 5), at(0, 0), -8, -6, 640, 480, 1, {0, 0, 3, 1, 7, 9}},
        {"both trims in x", at(-4, 0), at(-7, 0), 0, 0, 640, 480, 1, {3, 0, 0, 0, 3, 10}},
        {"whole plane", at(0, 0, 640, 480), at(0, 0, 640, 480), 0, 0, 640, 480, 1,
         {0, 0, 0, 0, 640, 480}},
        {"larger than the plane", at(-10, -10, 700, 500), at(0, 0, 700, 500), 0, 0, 640, 480, 1,
         {0, 0, 10, 10, 640, 480}},
        {"different widths", at(0, 0, 10, 10), at(0, 0, 11, 10), 0, 0, 640, 480, 0, {}},
        {"different heights", at(0, 0, 10, 10), at(0, 0, 10, 9), 0, 0, 640, 480, 0, {}},
        {"empty source", at(0, 0, 0, 10), at(0, 0, 0, 10), 0, 0, 640, 480, 0, {}},
        {"inverted source", {10, 0, 5, 10}, {10, 0, 5, 10}, 0, 0, 640, 480, 0, {}},
        {"source right of the plane", at(640, 0), at(0, 0), 0, 0, 640, 480, 0, {}},
        {"source below the plane", at(0, 480), at(0, 0), 0, 0, 640, 480, 0, {}},
        {"source wholly left of the plane", at(-10, 0), at(0, 0), 0, 0, 640, 480, 0, {}},
        {"destination trims away everything", at(0, 0), at(-10, 0), 0, 0, 640, 480, 0, {}},
        {"plane width 0", at(0, 0), at(0, 0), 0, 0, 0, 480, 0, {}},
        {"plane width 8193", at(0, 0), at(0, 0), 0, 0, 8193, 480, 0, {}},
        {"plane height 8193", at(0, 0), at(0, 0), 0, 0, 640, 8193, 0, {}},
        {"plane 8192 x 8192", at(8190, 8190), at(0, 0), 0, 0, 8192, 8192, 1,
         {8190, 8190, 0, 0, 2, 2}},
        // Extreme inputs: every difference and sum is taken in 64 bits.
        {"source spanning all of int32", {lo, lo, hi, hi}, {lo, lo, hi, hi}, 0, 0, 640, 480, 1,
         {0, 0, 0, 0, 640, 480}},
        {"origin pushes the source past int32", at(hi - 20, 0), at(0, 0), hi, 0, 640, 480, 0, {}},
        {"origin pulls the source below int32", at(lo + 5, 0), at(0, 0), lo, 0, 640, 480, 0, {}},
        {"origin cancels an extreme left", {lo, 0, lo + 10, 10}, at(0, 0), hi, 0, 640, 480, 1,
         {0, 0, 1, 0, 9, 10}},
        {"destination far right", at(0, 0), at(hi - 10, 0), 0, 0, 640, 480, 0, {}},
        {"destination far left", at(0, 0), at(lo, 0), 0, 0, 640, 480, 0, {}},
        {"source wider than int32", {lo, 0, 20, 10}, {lo, 0, 20, 10}, 0, 0, 640, 480, 1,
         {0, 0, 0, 0, 20, 10}},
        {"trim empties a source wider than int32", {lo, 0, 0, 10}, {-1, 0, hi, 10}, 0, 0, 640,
         480, 0, {}},
    };
    for (const ClipCase &c : cases) {
        SCOPED_TRACE(c.name);
        // No expected transfer contains -7, so the marks show whether a refused call left the
        // output untouched, which the comparison below demands.
        Transfer out{-7, -7, -7, -7, -7, -7};
        ASSERT_EQ(wg17_clip_transfer(&c.source, &c.destination, c.origin_x, c.origin_y,
                                     c.plane_width, c.plane_height, &out),
                  c.expected);
        const Transfer want = c.expected ? c.transfer : Transfer{-7, -7, -7, -7, -7, -7};
        EXPECT_EQ(out.src_x, want.src_x);
        EXPECT_EQ(out.src_y, want.src_y);
        EXPECT_EQ(out.dst_x, want.dst_x);
        EXPECT_EQ(out.dst_y, want.dst_y);
        EXPECT_EQ(out.width, want.width);
        EXPECT_EQ(out.height, want.height);
    }
}

TEST(RenderClip, MissingArgumentsFail) {
    const GameRect r = at(0, 0);
    Transfer out{};
    // Each call drops one pointer from an otherwise valid request, so the null alone accounts for
    // the 0.
    EXPECT_EQ(wg17_clip_transfer(nullptr, &r, 0, 0, 640, 480, &out), 0);
    EXPECT_EQ(wg17_clip_transfer(&r, nullptr, 0, 0, 640, 480, &out), 0);
    EXPECT_EQ(wg17_clip_transfer(&r, &r, 0, 0, 640, 480, nullptr), 0);
}

}  // namespace
