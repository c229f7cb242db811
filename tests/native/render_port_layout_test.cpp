// Port layouts: the validity rule, the comparison, the field checks of a drawport block
// and the bottom-up to top-down row conversion of a snapshot.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "render/native_frame_core.h"
#include "render/port_layout.h"

namespace {

// In order: bits, size, width, height, stride, bottom_up, origin_x, origin_y, port. The size is
// exactly stride * height, 480000 bytes.
constexpr PortLayout good{0x00A00000, 800 * 600, 800, 600, 800, 1, 0, 0, 0x00B00000};

struct ValidCase {
    const char *name;
    PortLayout layout;
    int expected;
};

// Works on a copy, so `good` stays as it is. The size is passed in rather than computed, which
// lets a case state one that does not fit its stride and height.
PortLayout with(PortLayout l, int32_t width, int32_t height, int32_t stride, uint32_t size) {
    l.width = width;
    l.height = height;
    l.stride = stride;
    l.size = size;
    return l;
}

// A valid port has non-null bits, a row order of 0 or 1, a width and height from 1 to 8192, a
// stride from the width up to 0x8000, and a size of at least stride * height. The origins are not
// checked.
TEST(RenderPortLayout, ValidPortChecksEveryInvariant) {
    PortLayout no_bits = good;
    no_bits.bits = 0;
    PortLayout top_down = good;
    top_down.bottom_up = 0;
    PortLayout odd_order = good;
    odd_order.bottom_up = 2;
    PortLayout negative_origin = good;
    negative_origin.origin_x = -40;
    negative_origin.origin_y = -7;
    // Limits are tested in pairs, the last accepted value and the first refused one. The largest
    // product is 0x8000 * 8192 = 0x10000000, which still fits 32 bits, so the bounds on stride and
    // height also keep the size check from overflowing.
    const ValidCase cases[] = {
        {"stage", good, 1},
        {"no bits", no_bits, 0},
        {"top-down allowed", top_down, 1},
        {"row order 2", odd_order, 0},
        {"origins are free", negative_origin, 1},
        {"width 1", with(good, 1, 1, 1, 1), 1},
        {"width 0", with(good, 0, 1, 1, 1), 0},
        {"width 8192", with(good, 8192, 1, 8192, 8192), 1},
        {"width 8193", with(good, 8193, 1, 8193, 8193), 0},
        {"negative width", with(good, -1, 1, 1, 1), 0},
        {"height 8192", with(good, 1, 8192, 1, 8192), 1},
        {"height 8193", with(good, 1, 8193, 1, 8193), 0},
        {"height 0", with(good, 1, 0, 1, 1), 0},
        {"stride = width", with(good, 640, 2, 640, 1280), 1},
        {"stride below width", with(good, 640, 2, 639, 1280), 0},
        {"stride 0x8000", with(good, 640, 2, 0x8000, 0x10000), 1},
        {"stride 0x8001", with(good, 640, 2, 0x8001, 0x10002), 0},
        {"negative stride", with(good, 640, 2, -4, 1280), 0},
        {"size exact", with(good, 3, 2, 4, 8), 1},
        {"size one short", with(good, 3, 2, 4, 7), 0},
        {"largest product", with(good, 8192, 8192, 0x8000, 0x10000000), 1},
        {"largest product short", with(good, 8192, 8192, 0x8000, 0x0FFFFFFF), 0},
    };
    for (const ValidCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wg13_valid_port(&c.layout), c.expected);
    }
    EXPECT_EQ(wg13_valid_port(nullptr), 0);
}

// Two layouts can be the same although one is bottom-up and the other top-down, so a caller that
// depends on the row order or the size has to compare those itself.
TEST(RenderPortLayout, SameComparesDrawportAndGeometryButNotSizeOrRowOrder) {
    struct Case {
        const char *name;
        // Changes one field of a fresh copy of `good`, so a result of 0 can be traced to that
        // field.
        void (*change)(PortLayout &);
        int expected;
    } cases[] = {
        {"identical", [](PortLayout &) {}, 1},
        {"size", [](PortLayout &l) { l.size += 4096; }, 1},
        {"row order", [](PortLayout &l) { l.bottom_up = 0; }, 1},
        {"port", [](PortLayout &l) { l.port += 4; }, 0},
        {"bits", [](PortLayout &l) { l.bits += 1; }, 0},
        {"width", [](PortLayout &l) { l.width -= 1; }, 0},
        {"height", [](PortLayout &l) { l.height += 1; }, 0},
        {"stride", [](PortLayout &l) { l.stride += 4; }, 0},
        {"origin_x", [](PortLayout &l) { l.origin_x = 1; }, 0},
        {"origin_y", [](PortLayout &l) { l.origin_y = -1; }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PortLayout b = good;
        c.change(b);
        EXPECT_EQ(same(&good, &b), c.expected);
        // Compared in both directions, since the result must not depend on which layout comes
        // first.
        EXPECT_EQ(same(&b, &good), c.expected);
    }
    EXPECT_EQ(same(&good, nullptr), 0);
    EXPECT_EQ(same(nullptr, &good), 0);
}

// A drawport block as the game keeps it.
struct Block {
    // Starts zeroed, so the screen flag is clear and any field not put in reads as 0.
    uint8_t bytes[drawport_field::block_size] = {};
    // Copies four bytes in the machine's own order, whatever the alignment of the offset. It does
    // no bounds check: offset + 4 must not exceed the block size. Returning the block allows the
    // calls to be chained.
    Block &put(uint32_t offset, uint32_t value) {
        std::memcpy(bytes + offset, &value, 4);
        return *this;
    }
};

Block drawport(uint32_t width, uint32_t height, uint32_t rowbytes, uint32_t size,
               uint32_t bits = 0x00A00000) {
    namespace f = drawport_field;
    Block b;
    // 0xFFFFFFF6 is -10 as a signed value, so every accepted case also shows that origins are read
    // as signed.
    b.put(f::origin_x, 0xFFFFFFF6).put(f::origin_y, 3).put(f::width, width);
    b.put(f::height, height).put(f::rowbytes, rowbytes).put(f::allocation, size);
    b.put(f::bits, bits);
    return b;
}

TEST(RenderPortLayout, DrawportBlockFieldChecks) {
    namespace f = drawport_field;
    Block screen = drawport(800, 600, 800, 480000);
    // Any nonzero flag would do for the test's purpose; this one has only the top bit set, so a
    // check of the lowest bit alone would miss it.
    screen.bytes[f::screen_flag] = 0x80;
    Block other_bytes = drawport(800, 600, 800, 480000);
    other_bytes.bytes[f::screen_flag + 1] = 0xFF;   // only the flag byte itself counts
    struct Case {
        const char *name;
        Block block;
        int expected;
    } cases[] = {
        {"stage", drawport(800, 600, 800, 480000), 1},
        {"screen flag", screen, 0},
        {"bytes beside the flag", other_bytes, 1},
        {"no pixels", drawport(800, 600, 800, 480000, 0), 0},
        {"width 0", drawport(0, 600, 800, 480000), 0},
        {"width 8192", drawport(8192, 1, 8192, 8192), 1},
        {"width 8193", drawport(8193, 1, 8193, 8193), 0},
        {"width negative", drawport(0xFFFFFFFF, 1, 0x8000, 0x8000), 0},
        {"height 0", drawport(8, 0, 8, 8), 0},
        {"height 8192", drawport(8, 8192, 8, 8 * 8192), 1},
        {"height 8193", drawport(8, 8193, 8, 8 * 8193), 0},
        {"rowbytes = width", drawport(801, 2, 801, 1602), 1},
        {"rowbytes below width", drawport(801, 2, 800, 1602), 0},
        {"rowbytes 0x8000", drawport(801, 2, 0x8000, 0x10000), 1},
        {"rowbytes 0x8001", drawport(801, 2, 0x8001, 0x10002), 0},
        {"rowbytes negative", drawport(801, 2, 0xFFFFFFFC, 0x10000), 0},
        {"allocation exact", drawport(3, 2, 4, 8), 1},
        {"allocation one short", drawport(3, 2, 4, 7), 0},
        {"allocation 0x4000000", drawport(8, 8, 8, 0x4000000), 1},
        {"allocation 0x4000001", drawport(8, 8, 8, 0x4000001), 0},
        {"ends at the top of memory", drawport(16, 16, 16, 256, 0xFFFFFF00), 1},
        {"passes the top of memory", drawport(16, 16, 16, 256, 0xFFFFFF01), 0},
    };
    // The allocation may be larger than rowbytes * height, but not above 0x4000000. The pixels
    // must also end within 32-bit addresses: 0xFFFFFF00 + 256 is exactly 2^32 and is accepted,
    // while a start one byte higher is refused.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Nine distinct values, so that a refused block which still wrote one of the fields is
        // noticed.
        PortLayout out{1, 2, 3, 4, 5, 6, 7, 8, 9};
        const PortLayout before = out;
        ASSERT_EQ(drawport_layout(c.block.bytes, 0x00C00000, &out), c.expected);
        if (c.expected) {
            uint32_t w, h, rb, size, bits;
            std::memcpy(&w, c.block.bytes + f::width, 4);
            std::memcpy(&h, c.block.bytes + f::height, 4);
            std::memcpy(&rb, c.block.bytes + f::rowbytes, 4);
            std::memcpy(&size, c.block.bytes + f::allocation, 4);
            std::memcpy(&bits, c.block.bytes + f::bits, 4);
            // The row order is always 1, bottom-up, and the port is the address passed in; neither
            // is read from the block.
            const PortLayout expected{bits, size, int32_t(w), int32_t(h), int32_t(rb), 1,
                                      -10, 3, 0x00C00000};
            EXPECT_EQ(std::memcmp(&out, &expected, sizeof out), 0);
            // Whatever drawport_layout accepts must also pass wg13_valid_port, so its limits may
            // be tighter but never looser.
            EXPECT_EQ(wg13_valid_port(&out), 1);
        } else {
            EXPECT_EQ(std::memcmp(&out, &before, sizeof out), 0) << "output must stay";
        }
    }
    PortLayout out{};
    EXPECT_EQ(drawport_layout(nullptr, 0x00C00000, &out), 0);
    EXPECT_EQ(drawport_layout(drawport(8, 8, 8, 64).bytes, 0x00C00000, nullptr), 0);
}

TEST(RenderPortLayout, PackBottomUpGivesTopDownRows) {
    // 3 x 2 with 4 bytes per row, bottom row first in memory: a b c x d e f y.
    const std::vector<uint8_t> bitmap = {'a', 'b', 'c', 'x', 'd', 'e', 'f', 'y'};
    // Filled with a byte that the bitmap does not contain, so a position left unwritten would show
    // in the string.
    std::vector<uint8_t> plane(6, '#');
    pack_bottom_up(plane.data(), bitmap.data(), 3, 2, 4);
    EXPECT_EQ(std::string(plane.begin(), plane.end()), "defabc");

    // Each row lands at row * width, taken from (height - 1 - row) * stride.
    const int32_t width = 37, height = 9, stride = 44;
    std::vector<uint8_t> big(size_t(stride) * height);
    // Since 7 is odd, the values repeat only after 256 bytes, and no two of the nine rows start at
    // the same point of that cycle. A row taken from the wrong place therefore cannot match.
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7 + 3);
    std::vector<uint8_t> packed(size_t(width) * height);
    pack_bottom_up(packed.data(), big.data(), width, height, stride);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            ASSERT_EQ(packed[size_t(y) * width + x], big[size_t(height - 1 - y) * stride + x])
                << y << "," << x;
}

}  // namespace
