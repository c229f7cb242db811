/*
 * Turns a drawport's raw field block into a PortLayout, tests and compares such layouts, and maps
 * rows counted from the top to a byte range in the bottom-up bitmap. Nothing here keeps state, and
 * outputs are written only after every check has passed.
 */
#include "render/port_layout.h"

#include <cstring>

int wg13_valid_port(const PortLayout *layout) {
    if (layout == nullptr) return 0;
    if (layout->bits == 0) return 0;
    if (layout->width < 1 || layout->width > max_port_side) return 0;
    if (layout->height < 1 || layout->height > max_port_side) return 0;
    if (layout->stride > max_port_stride || layout->stride < layout->width) return 0;
    if (layout->bottom_up != 0 && layout->bottom_up != 1) return 0;
    // Stride and height are positive by now, so the unsigned casts cannot turn a negative into a
    // huge number.
    if (uint64_t(layout->size) < uint64_t(layout->stride) * uint64_t(layout->height)) return 0;
    return 1;
}

int same(const PortLayout *a, const PortLayout *b) {
    // Two null layouts do not count as the same.
    if (a == nullptr || b == nullptr) return 0;
    return a->port == b->port && a->bits == b->bits && a->width == b->width &&
           a->height == b->height && a->stride == b->stride && a->origin_x == b->origin_x &&
           a->origin_y == b->origin_y;
}

int port_row_block(const PortLayout &port, int64_t last, int64_t rows, int64_t limit,
                   uint32_t *start, uint32_t *length) {
    // Row `last` lies lowest in memory: with height 100, stride 64, last 9 and rows 10, the block
    // starts at 90 * 64 = 5760 and is 640 bytes long.
    const int64_t from = (int64_t(port.height) - 1 - last) * port.stride;
    const int64_t bytes = rows * port.stride;
    if (rows <= 0 || bytes > limit || from < 0 || from + bytes > port.size) return 0;
    *start = uint32_t(from);
    *length = uint32_t(bytes);
    return 1;
}

namespace {

uint32_t field(const uint8_t *block, uint32_t offset) {
    uint32_t value;
    std::memcpy(&value, block + offset, sizeof value);   // little-endian, as the game keeps it
    return value;
}

}  // namespace

int drawport_layout(const uint8_t *block, uint32_t address, PortLayout *out) {
    namespace f = drawport_field;
    if (block == nullptr || out == nullptr) return 0;
    if (block[f::screen_flag] != 0) return 0;
    const uint32_t origin_x = field(block, f::origin_x);
    const uint32_t origin_y = field(block, f::origin_y);
    const uint32_t width = field(block, f::width);
    const uint32_t bits = field(block, f::bits);
    // Compared unsigned, so a negative field reads as huge and fails before the casts to int32_t.
    if (width < 1 || width > uint32_t(max_port_side) || bits == 0) return 0;
    const uint32_t height = field(block, f::height);
    if (height < 1 || height > uint32_t(max_port_side)) return 0;
    const uint32_t rowbytes = field(block, f::rowbytes);
    if (rowbytes < width || rowbytes > uint32_t(max_port_stride)) return 0;
    const uint32_t size = field(block, f::allocation);
    if (uint64_t(size) < uint64_t(rowbytes) * height) return 0;
    if (size > max_port_allocation) return 0;
    // Summed in 64 bits so it cannot wrap; pixels may end exactly at the 4 GiB boundary.
    if (uint64_t(bits) + size > (uint64_t(1) << 32)) return 0;
    *out = PortLayout{bits, size, int32_t(width), int32_t(height), int32_t(rowbytes), 1,
                      int32_t(origin_x), int32_t(origin_y), address};
    return 1;
}
