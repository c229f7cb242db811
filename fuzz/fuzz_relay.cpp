// Fuzzes the relay kernels with arbitrary geometry: fourteen little-endian int32 (source
// and destination rectangles, source and destination origins, source and destination
// sizes), then pixel bytes. An accepted mapping must cover the whole destination rectangle
// inside the destination and lie inside the source plane; the claim then runs on planes
// (of up to 4096 pixels) allocated at exactly their sizes, with the copy made as the game
// would make it, and must carry exactly the owners the transfer holds; read bottom-up in
// place it must carry the same and record the copied pixels. A second claim takes an
// arbitrary transfer against small planes and must refuse anything outside them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "present/relay_core.h"
#include "fuzz_input.h"

namespace {

constexpr size_t largest_claimed = 4096;

uint8_t byte_at(const uint8_t *data, size_t size, size_t i) {
    return size > 56 ? data[56 + i % (size - 56)] : uint8_t(i * 37);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const CopyGeometry g = copy_geometry(data, size);
    const GameRect &source = g.source, &destination = g.destination;
    const int32_t sox = g.sox, soy = g.soy, dox = g.dox, doy = g.doy;
    const int32_t sw = g.sw, sh = g.sh, dw = g.dw, dh = g.dh;

    Transfer t{};
    if (wg17_relay_transfer(&source, &destination, sox, soy, dox, doy, sw, sh, dw, dh, &t)) {
        const int64_t w = t.width, h = t.height;
        check(w > 0 && h > 0 && t.src_x >= 0 && t.src_y >= 0);
        check(t.src_x + w <= sw && t.src_y + h <= sh);
        check(t.dst_x == int64_t(destination.left) + dox && t.dst_y == int64_t(destination.top) + doy);
        check(w == int64_t(destination.right) - destination.left);
        check(h == int64_t(destination.bottom) - destination.top);
        check(t.dst_x + w <= dw && t.dst_y + h <= dh);

        // The claim runs on planes of up to 4096 pixels, small enough for a million runs.
        const size_t sarea = size_t(sw) * size_t(sh), darea = size_t(dw) * size_t(dh);
        if (sarea <= largest_claimed && darea <= largest_claimed) {
            std::unique_ptr<uint8_t[]> indices(new uint8_t[sarea]), owner(new uint8_t[sarea]);
            std::unique_ptr<uint8_t[]> pixels(new uint8_t[darea]), relay(new uint8_t[darea]);
            for (size_t i = 0; i < sarea; ++i) {
                indices[i] = byte_at(data, size, i);
                owner[i] = byte_at(data, size, i + 7);
            }
            std::memset(pixels.get(), 0, darea);
            std::memset(relay.get(), 0xEE, darea);
            for (int64_t y = 0; y < h; ++y)
                std::memcpy(pixels.get() + size_t(t.dst_y + y) * dw + t.dst_x,
                            indices.get() + size_t(t.src_y + y) * sw + t.src_x, size_t(w));
            const int32_t carried = wg17_relay_claim(indices.get(), owner.get(), sw, sh,
                                                     pixels.get(), relay.get(), dw, dh, &t);
            check(carried >= 0 && carried <= w * h);
            int64_t nonzero = 0;
            for (size_t i = 0; i < darea; ++i) nonzero += relay[i] != 0 && relay[i] != 0xEE;
            int64_t owned = 0;
            for (int64_t y = 0; y < h; ++y)
                for (int64_t x = 0; x < w; ++x) {
                    const size_t s = size_t(t.src_y + y) * sw + size_t(t.src_x + x);
                    owned += indices[s] != 253 && owner[s] != 0;
                }
            check(carried == owned);
            check(nonzero <= carried);

            // The destination read bottom-up in place, with the indices recorded: the same
            // owners, and the copied pixels recorded over the transfer only.
            const size_t pitch = size_t(dw) + 3;
            std::unique_ptr<uint8_t[]> bitmap(new uint8_t[pitch * size_t(dh)]);
            for (int32_t y = 0; y < dh; ++y)
                std::memcpy(bitmap.get() + size_t(dh - 1 - y) * pitch,
                            pixels.get() + size_t(y) * dw, size_t(dw));
            std::unique_ptr<uint8_t[]> relay2(new uint8_t[darea]), recorded(new uint8_t[darea]);
            std::unique_ptr<uint8_t[]> want(new uint8_t[darea]);
            std::memset(relay2.get(), 0xEE, darea);
            std::memset(recorded.get(), 0xDD, darea);
            std::memset(want.get(), 0xDD, darea);
            for (int64_t y = 0; y < h; ++y) {
                const size_t at = size_t(t.dst_y + y) * dw + t.dst_x;
                std::memcpy(want.get() + at, pixels.get() + at, size_t(w));
            }
            const uint8_t *top = bitmap.get() + size_t(dh - 1) * pitch;
            check(relay_claim_rows(indices.get(), owner.get(), sw, sh, top, -int32_t(pitch),
                                   recorded.get(), relay2.get(), dw, dh, &t) == carried);
            check(std::memcmp(relay.get(), relay2.get(), darea) == 0);
            check(std::memcmp(recorded.get(), want.get(), darea) == 0);
        }
    }

    // An arbitrary transfer against planes of at most 63 x 63.
    const int32_t pw = 1 + (word(data, size, 12) & 63), ph = 1 + (word(data, size, 12) >> 8 & 63);
    const int32_t qw = 1 + (word(data, size, 13) & 63), qh = 1 + (word(data, size, 13) >> 8 & 63);
    const Transfer any{word(data, size, 0), word(data, size, 1), word(data, size, 4),
                       word(data, size, 5), word(data, size, 2), word(data, size, 3)};
    std::unique_ptr<uint8_t[]> a(new uint8_t[size_t(pw) * ph]), o(new uint8_t[size_t(pw) * ph]);
    std::unique_ptr<uint8_t[]> d(new uint8_t[size_t(qw) * qh]), r(new uint8_t[size_t(qw) * qh]);
    std::memset(a.get(), 1, size_t(pw) * ph);
    std::memset(o.get(), 2, size_t(pw) * ph);
    std::memset(d.get(), 1, size_t(qw) * qh);
    const int32_t carried = wg17_relay_claim(a.get(), o.get(), pw, ph, d.get(), r.get(), qw, qh, &any);
    if (carried != 0) {
        check(any.src_x >= 0 && any.src_y >= 0 && any.dst_x >= 0 && any.dst_y >= 0);
        check(int64_t(any.src_x) + any.width <= pw && int64_t(any.src_y) + any.height <= ph);
        check(int64_t(any.dst_x) + any.width <= qw && int64_t(any.dst_y) + any.height <= qh);
        check(carried == any.width * any.height);
    }
    return 0;
}
