// Fuzzes the bridge's read of a caller's paint request against a random image of the
// caller's memory read through the guarded-read interface. Input: the request's address as
// an offset into the image (two bytes, which may leave it cut short), a flag byte (bit 0:
// a request of size 44 whose rectangle, source position and addresses the next bytes
// choose is planted there; bit 1: with a palette; bit 2: the size field is 48), eight
// bytes for those fields, then the image. A request is taken only when its size field is
// 44 and the whole request, as it stands in memory, passes the rules; its palette or index
// map only when it is there to read, exactly as it stands; and the source range it gives
// lies in 32-bit memory, its bottom row first.
#include <cstdint>
#include <cstring>

#include "bridge/pawlets_core.h"
#include "fuzz_input.h"

namespace {

constexpr uint32_t image_base = 0x00C00000;

void put32(uint8_t *p, uint32_t v) { std::memcpy(p, &v, 4); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Reader in{data, size};
    const uint32_t offset = in.take(2), flags = in.take(1);
    uint8_t field[8];
    for (uint8_t &b : field) b = uint8_t(in.take(1));
    MemoryImage image(image_base, in.rest(), in.left());
    const uint32_t address = image_base + offset;
    if ((flags & 1) && image.holds(address, paint_request_size)) {
        uint8_t *r = image.at(address);
        const int32_t left = field[0], top = field[1];
        const int32_t w = 1 + field[2] % 64, h = 1 + field[3] % 64;
        const uint32_t table = image_base + 4u * field[4];   // inside or past the image
        const uint32_t words[11] = {flags & 4 ? 48u : 44u, uint32_t(left), uint32_t(top),
                                    uint32_t(left + w), uint32_t(top + h), field[5] % 64u,
                                    uint32_t(h - 1 + field[6] % 16), image_base + 8u * field[7],
                                    table, flags & 2 ? table : 0u, 0};
        for (int k = 0; k < 11; ++k) put32(r + 4 * k, words[k]);
    }
    const CodeSource memory = image.source();

    PaintRequest r;
    std::memset(&r, 0xEE, sizeof r);
    const int taken = wgpaw_read_request(memory, address, &r);
    check(taken == 0 || taken == 1);
    PaintRequest found{};
    const bool whole = image.holds(address, sizeof found);
    if (whole) std::memcpy(&found, image.at(address), sizeof found);
    const bool sized = image.holds(address, 4) && image.at(address)[0] == 44 && image.at(address)[1] == 0 &&
                       image.at(address)[2] == 0 && image.at(address)[3] == 0;
    check(taken == (sized && whole && wgpaw_request_valid(&found) ? 1 : 0));
    if (!taken) return 0;
    check(std::memcmp(&r, &found, sizeof r) == 0);

    uint32_t colours[256];
    uint8_t remap[256];
    const int tables = wgpaw_read_tables(memory, &r, colours, remap);
    if (r.palette != 0) {
        check(tables == (image.holds(r.palette, sizeof colours) ? 1 : 0));
        check(!tables || std::memcmp(colours, image.at(r.palette), sizeof colours) == 0);
    } else {
        check(tables == (image.holds(r.remap, sizeof remap) ? 1 : 0));
        check(!tables || std::memcmp(remap, image.at(r.remap), sizeof remap) == 0);
    }

    uint32_t first = 0, length = 0;
    if (wgpaw_source_range(&r, &first, &length)) {
        const int64_t w = int64_t(r.right) - r.left, h = int64_t(r.bottom) - r.top;
        check(uint64_t(first) + length <= (uint64_t(1) << 32));
        check(length == uint64_t((h - 1) * 768 + w));
        check(first == uint32_t(int64_t(r.pixels) + (r.source_row - (h - 1)) * 768 + r.source_x));
    }
    return 0;
}
