// Fuzzes the high chair's reads of the copies a filmstrip call makes, against a random
// image of game memory read through the guarded-read interface. Input: the drawport (the
// offset of its pixels in the image and the bytes it claims, two bytes each; width 1..1100
// and height 1..40; a stride of the width rounded up to 4 plus 0..3 multiples of 4), the
// copy (source and destination as offsets into the image, two bytes each, or, with bit 0
// of the flag byte, the source as a raw address; width 1..1100, height 1..8, both skips
// -64..63, bit 1: mirrored; the key, one byte, 255 for the plain loop), then the image.
// Each row lands, or is refused, as the destination's place in the drawport says; each
// chunk holds what memory holds at its two addresses, or is refused exactly when one of
// them cannot be read; the chunks cover the row; the written pixels are a subset of them.
#include <cstdint>
#include <cstring>

#include "chair/chair_core.h"
#include "fuzz_input.h"

namespace {

constexpr uint32_t image_base = 0x01000000;
constexpr int64_t address_limit = int64_t(1) << 32;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Reader in{data, size};
    PortLayout port{};
    port.bits = image_base + in.take(2);
    port.size = in.take(2) * 16;
    port.width = 1 + int32_t(in.take(2) % 1100);
    port.height = 1 + int32_t(in.take(1) % 40);
    port.stride = ((port.width + 3) & ~3) + 4 * int32_t(in.take(1) % 4);
    port.bottom_up = 1;
    const uint32_t flags = in.take(1);
    const int64_t source = flags & 1 ? int64_t(in.take(4)) : int64_t(image_base) + in.take(2);
    const int64_t destination = int64_t(image_base) + in.take(2);
    const int32_t w = 1 + int32_t(in.take(2) % 1100), h = 1 + int32_t(in.take(1) % 8);
    const int32_t source_skip = int32_t(in.take(1) % 128) - 64;
    const int32_t destination_skip = int32_t(in.take(1) % 128) - 64;
    const int32_t direction = flags & 2 ? -1 : 1;
    const uint32_t key_byte = in.take(1);
    const int32_t key = key_byte == 255 ? -1 : int32_t(key_byte);
    MemoryImage image(image_base, in.rest(), in.left());
    const CodeSource memory = image.source();

    int64_t from = source, to = destination;
    for (int32_t r = 0; r < h; ++r, from += int64_t(direction) * w + source_skip, to += int64_t(w) + destination_skip) {
        int32_t x = -1, y = -1;
        const int placed = wg26_copy_row_at(port, from, to, w, &x, &y);
        const int64_t offset = to - int64_t(port.bits);
        const bool inside = from > 0 && from < address_limit && offset >= 0 && offset + w <= int64_t(port.size) &&
                            offset % port.stride + w <= port.width && offset / port.stride < port.height;
        check(placed == (inside ? 1 : 0));
        if (!placed) continue;
        check(x >= 0 && x + w <= port.width && y >= 0 && y < port.height);
        check(int64_t(port.bits) + int64_t(port.height - 1 - y) * port.stride + x == to);

        int32_t covered = 0;
        for (int32_t k = 0; k * chair_chunk < w; ++k) {
            uint8_t from_bytes[chair_chunk], to_bytes[chair_chunk];
            int32_t n = -1;
            const int read = wg26_copy_chunk(memory, from, to, w, direction, k, from_bytes, to_bytes, &n);
            const int32_t count = w - k * chair_chunk < chair_chunk ? w - k * chair_chunk : chair_chunk;
            const int64_t first = direction > 0 ? from + int64_t(k) * chair_chunk
                                                : from - int64_t(k) * chair_chunk - (count - 1);
            const int64_t written = to + int64_t(k) * chair_chunk;
            const bool readable = first > 0 && first + count <= address_limit && image.holds(uint64_t(first), uint64_t(count)) &&
                                  image.holds(uint64_t(written), uint64_t(count));
            check(read == (readable ? 1 : 0));
            covered += count;
            if (!read) continue;
            check(n == count);
            check(std::memcmp(from_bytes, image.at(uint32_t(first)), size_t(n)) == 0);
            check(std::memcmp(to_bytes, image.at(uint32_t(written)), size_t(n)) == 0);
            uint8_t copied[chair_chunk], wrote[chair_chunk];
            const int32_t opaque = wg26_chair_written(from_bytes, to_bytes, n, key, direction, copied, wrote);
            int32_t counted = 0;
            for (int32_t j = 0; j < n; ++j) {
                const uint8_t byte = from_bytes[direction > 0 ? j : n - 1 - j];
                check(copied[j] == byte);
                check(wrote[j] == ((int32_t(byte) != key && to_bytes[j] == byte) ? 1 : 0));
                counted += wrote[j];
            }
            check(opaque == counted);
        }
        check(covered == w);
        uint8_t a[chair_chunk], b[chair_chunk];
        int32_t n = 0;
        check(wg26_copy_chunk(memory, from, to, w, direction, (w + chair_chunk - 1) / chair_chunk, a, b, &n) == 0);
    }
    return 0;
}
