// Plain types and fixed sizes of the render core, shared by the platform-free kernels
// and the Windows side. Game addresses are 32-bit values held in uint32_t.
#pragma once
#include <array>
#include <cstdint>

constexpr uint32_t plane_capacity = 0x870000;      // pixels per render plane
constexpr uint32_t raw_capacity = 0x10E0000;       // staging plane: two planes' worth
constexpr uint32_t prim_capacity = 0x40000;        // single-primitive snapshot buffers
constexpr uint32_t arena_size = 0x54E0000;         // one allocation holding every plane
constexpr uint32_t spare_size = 2 * plane_capacity;  // spare indices + spare owner

constexpr int32_t max_port_side = 8192;            // widest and tallest drawport bound
constexpr int32_t max_port_stride = 0x8000;
constexpr uint32_t max_port_allocation = 0x4000000;
constexpr int64_t max_destination_extent = 0x8000;  // clipped copies end at or before this

constexpr uint8_t max_palette_id = 80;             // owner ids 1..80 are palette ids
constexpr uint8_t first_chair_code = 81;           // owner ids 81..255 are chair colour codes

// The module's validated copy of a game drawport. Rows are bottom-up in game memory:
// row y lies at (height - 1 - y) * stride from bits.
struct PortLayout {
    uint32_t bits;       // game address of the 8-bit pixels
    uint32_t size;       // byte size of the pixel allocation
    int32_t width;
    int32_t height;
    int32_t stride;      // bytes per row in game memory
    int32_t bottom_up;   // 1 for every bound drawport
    int32_t origin_x;    // added to drawport x to get a bitmap column
    int32_t origin_y;    // added to drawport y to get a bitmap row
    uint32_t port;       // game address of the drawport itself
};
static_assert(sizeof(PortLayout) == 36);

// First and last row holding an owned pixel; empty when last is -1.
struct RowRange {
    int32_t first;
    int32_t last;
};

// The columns of one plane row that can hold owned pixels: every owned pixel of the row
// lies in [begin, end). Empty when end <= begin. Capture writes them exactly at its block
// size; passes that only take owners away leave them valid.
struct ColumnSpan {
    int16_t begin;
    int16_t end;
};

// A copy clipped to the source plane, at non-negative destination coordinates.
struct Transfer {
    int32_t src_x;
    int32_t src_y;
    int32_t dst_x;
    int32_t dst_y;
    int32_t width;
    int32_t height;
};

// The game's rectangle: right and bottom exclusive.
struct GameRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// Where each plane lies in the render arena, in allocation order.
enum ArenaPlane : uint32_t {
    plane_raw, plane_before, plane_after, plane_indices, plane_owner, plane_relay_indices,
    plane_relay_owner, plane_cloth_mask, plane_cloth_value, plane_prim_before,
    plane_prim_after, arena_plane_count
};

struct PlaneSpan {
    uint32_t offset;
    uint32_t size;
};

constexpr std::array<PlaneSpan, arena_plane_count> arena_planes = {{
    {0x0000000, raw_capacity},   {0x10E0000, plane_capacity}, {0x1950000, plane_capacity},
    {0x21C0000, plane_capacity}, {0x2A30000, plane_capacity}, {0x32A0000, plane_capacity},
    {0x3B10000, plane_capacity}, {0x4380000, plane_capacity}, {0x4BF0000, plane_capacity},
    {0x5460000, prim_capacity},  {0x54A0000, prim_capacity},
}};

constexpr bool arena_planes_packed() {
    uint32_t at = 0;
    for (const PlaneSpan &span : arena_planes) {
        if (span.offset != at) return false;
        at += span.size;
    }
    return at == arena_size;
}
static_assert(arena_planes_packed(), "planes must tile the arena without gaps");

// The drawport fields the bind reads, as offsets into the 168-byte block read at its address.
namespace drawport_field {
constexpr uint32_t block_size = 168;
constexpr uint32_t screen_flag = 0x04;   // 1 byte; non-zero for the screen
constexpr uint32_t origin_x = 0x0C;
constexpr uint32_t origin_y = 0x10;
constexpr uint32_t width = 0x14;
constexpr uint32_t height = 0x18;
constexpr uint32_t rowbytes = 0x1C;
constexpr uint32_t allocation = 0x20;
constexpr uint32_t bits = 0x94;
}  // namespace drawport_field
