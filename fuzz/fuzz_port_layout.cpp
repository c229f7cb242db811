// Fuzzes the drawport geometry read from game memory: the 168-byte block of a drawport
// (missing bytes 0), its address (uint32), then nine int32 of a port layout. The block's
// layout is accepted exactly when the fields pass the bind's rules, restated here; an
// accepted layout carries the block's fields, is valid, and equals itself under `same`
// but no longer once any compared field changes. The free layout is valid exactly when
// the rules of wg13_valid_port, restated here, hold.
#include <cstdint>
#include <cstring>

#include "fuzz_input.h"
#include "render/port_layout.h"

namespace {

bool layout_rules(const PortLayout &l) {
    return l.bits != 0 && l.width >= 1 && l.width <= max_port_side && l.height >= 1 &&
           l.height <= max_port_side && l.stride >= l.width && l.stride <= max_port_stride &&
           (l.bottom_up == 0 || l.bottom_up == 1) &&
           uint64_t(l.size) >= uint64_t(uint32_t(l.stride)) * uint64_t(uint32_t(l.height));
}

// Every field that `same` compares, changed one at a time.
void check_same(const PortLayout &layout) {
    check(same(&layout, &layout) == 1);
    check(same(nullptr, &layout) == 0 && same(&layout, nullptr) == 0);
    for (int field = 0; field < 9; ++field) {
        PortLayout other = layout;
        uint32_t word;
        std::memcpy(&word, reinterpret_cast<uint8_t *>(&other) + 4 * field, 4);
        word ^= 0x10;
        std::memcpy(reinterpret_cast<uint8_t *>(&other) + 4 * field, &word, 4);
        // Fields 1 (size) and 5 (row order) are not part of a drawport's identity.
        const int expected = field == 1 || field == 5 ? 1 : 0;
        check(same(&layout, &other) == expected && same(&other, &layout) == expected);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    namespace f = drawport_field;
    Reader in{data, size};
    uint8_t block[f::block_size];
    for (uint8_t &b : block) b = uint8_t(in.take(1));
    const uint32_t address = in.take(4);
    const auto field = [&](uint32_t offset) {
        uint32_t v;
        std::memcpy(&v, block + offset, 4);
        return v;
    };

    PortLayout out;
    std::memset(&out, 0xA5, sizeof out);
    const PortLayout before = out;
    const int r = drawport_layout(block, address, &out);
    const uint32_t width = field(f::width), height = field(f::height), rowbytes = field(f::rowbytes);
    const uint32_t bits = field(f::bits), allocation = field(f::allocation);
    const bool accepted = block[f::screen_flag] == 0 && width >= 1 && width <= uint32_t(max_port_side) &&
                          height >= 1 && height <= uint32_t(max_port_side) && bits != 0 &&
                          rowbytes >= width && rowbytes <= uint32_t(max_port_stride) &&
                          uint64_t(allocation) >= uint64_t(rowbytes) * height &&
                          allocation <= max_port_allocation &&
                          uint64_t(bits) + allocation <= (uint64_t(1) << 32);
    check(r == (accepted ? 1 : 0));
    if (r) {
        check(out.bits == bits && out.size == allocation && out.width == int32_t(width) &&
              out.height == int32_t(height) && out.stride == int32_t(rowbytes) && out.bottom_up == 1 &&
              out.origin_x == int32_t(field(f::origin_x)) && out.origin_y == int32_t(field(f::origin_y)) &&
              out.port == address);
        check(wg13_valid_port(&out) == 1);
        check_same(out);
    } else {
        check(std::memcmp(&out, &before, sizeof out) == 0);
    }
    check(drawport_layout(nullptr, address, &out) == 0 && drawport_layout(block, address, nullptr) == 0);

    PortLayout free_layout;
    free_layout.bits = in.take(4);
    free_layout.size = in.take(4);
    free_layout.width = int32_t(in.take(4));
    free_layout.height = int32_t(in.take(4));
    free_layout.stride = int32_t(in.take(4));
    free_layout.bottom_up = int32_t(in.take(4));
    free_layout.origin_x = int32_t(in.take(4));
    free_layout.origin_y = int32_t(in.take(4));
    free_layout.port = in.take(4);
    check(wg13_valid_port(&free_layout) == (layout_rules(free_layout) ? 1 : 0));
    check(wg13_valid_port(nullptr) == 0);
    check_same(free_layout);
    return 0;
}
