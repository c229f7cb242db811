// The photo's rows with 512-bit vectors, 64 pixels at a time: each colour byte is picked
// from byte planes of the DIB's colours, or of an owner's colours, by byte permutes, and
// the three planes are permuted into the 24-bit pixels (AVX-512 F, BW and VBMI). The
// functions carry their own target, so the rest of the module stays SSE2.
#include "os/kernel_paths.h"
#include "photo/photo_paths.h"

#if CW_X86
#include "os/avx512_intrinsics.h"

#include <cstddef>
#include <cstring>

#define CW_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline

namespace {

constexpr int32_t block = 64;
constexpr uint32_t blue = 0, green = 1, red = 2, changed = 3;
constexpr uint32_t cached_owners = 8;

// The 192 bytes of 64 pixels, blue, green, red each, as three vectors v: byte j of v is
// byte g = 64 v + j, channel g % 3 of pixel g / 3. First blue and green are picked (lanes
// 64 and up of a permute name the second vector), then red is put into its bytes.
struct PackOrder {
    alignas(64) uint8_t blue_green[3][block];
    alignas(64) uint8_t with_red[3][block];
    constexpr PackOrder() : blue_green(), with_red() {
        for (uint32_t v = 0; v < 3; ++v)
            for (uint32_t j = 0; j < block; ++j) {
                const uint32_t g = 64 * v + j, p = g / 3, channel = g % 3;
                blue_green[v][j] = uint8_t(channel == 0 ? p : channel == 1 ? 64 + p : 0);
                with_red[v][j] = uint8_t(channel == 2 ? 64 + p : j);
            }
    }
};
constexpr PackOrder pack_order;

// An owner's colours of every index as byte planes: blue, green, red, and 1 where the
// colour is not the DIB's own.
struct OwnerPlanes {
    alignas(64) uint8_t plane[4][256];
};

struct Context {
    const PhotoRows *rows;
    OwnerPlanes base;                  // the DIB's colours (plane `changed` unused)
    uint8_t tag[cached_owners];        // the owner whose colours slot id % 8 holds; 0: none
    OwnerPlanes owners[cached_owners];
};

void fill_planes(OwnerPlanes *out, const PhotoRows &rows, uint8_t o) {
    for (uint32_t t = 0; t < 256; ++t) {
        const uint32_t colour = o != 0 ? photo_owned_colour(rows, uint8_t(t), o) : rows.base[t];
        out->plane[blue][t] = uint8_t(colour);
        out->plane[green][t] = uint8_t(colour >> 8);
        out->plane[red][t] = uint8_t(colour >> 16);
        out->plane[changed][t] = colour != rows.base[t] ? 1 : 0;
    }
}

const OwnerPlanes &owner_planes(Context &k, uint8_t o) {
    const uint32_t slot = o % cached_owners;
    if (k.tag[slot] != o) {
        fill_planes(&k.owners[slot], *k.rows, o);
        k.tag[slot] = o;
    }
    return k.owners[slot];
}

CW_AVX512 __m512i load(const void *p) { return _mm512_loadu_si512(p); }

// The first n lanes (n at most 255).
CW_AVX512 __mmask64 first_lanes(int32_t n) {
    return _mm512_cmplt_epu8_mask(load(lane_numbers), _mm512_set1_epi8(char(n < 255 ? n : 255)));
}

// Byte t of each lane's 256-byte plane; `low` marks the lanes whose index is below 128,
// `high` the others.
CW_AVX512 __m512i pick(const uint8_t *plane, __m512i t, __mmask64 low, __mmask64 high) {
    const __m512i below = _mm512_mask2_permutex2var_epi8(load(plane), t, low, load(plane + 64));
    return _mm512_mask2_permutex2var_epi8(load(plane + 128), below, high, load(plane + 192));
}

struct Colours {
    __m512i blue, green, red;
};

CW_AVX512 Colours pick_colours(const OwnerPlanes &p, __m512i t, __mmask64 low, __mmask64 high) {
    return {pick(p.plane[blue], t, low, high), pick(p.plane[green], t, low, high),
            pick(p.plane[red], t, low, high)};
}

// The first n pixels of the block (all 64 unless Tail), 3 n bytes.
template <bool Tail>
CW_AVX512 void store_pixels(uint8_t *out, const Colours &c, int32_t n) {
    for (uint32_t v = 0; v < 3; ++v) {
        const __m512i bg =
            _mm512_permutex2var_epi8(c.blue, load(pack_order.blue_green[v]), c.green);
        const __m512i bytes = _mm512_permutex2var_epi8(bg, load(pack_order.with_red[v]), c.red);
        if (!Tail) {
            _mm512_storeu_si512(out + 64 * v, bytes);
            continue;
        }
        const int32_t left = 3 * n - 64 * int32_t(v);
        if (left <= 0) break;
        _mm512_mask_storeu_epi8(out + 64 * v, first_lanes(left), bytes);
    }
}

CW_AVX512 int32_t byte_sum(__m512i lanes) {
    return _mm512_reduce_add_epi32(_mm512_sad_epu8(lanes, _mm512_setzero_si512()));
}

// One block of 64 pixels (with Tail the first n); the changed pixels are added to the
// byte lanes of `counts`.
template <bool Tail>
CW_AVX512 __m512i photo_block(Context &k, const uint8_t *src, const uint8_t *ind,
                              const uint8_t *own, uint8_t *out, int32_t n, __m512i counts) {
    const __mmask64 valid = Tail ? first_lanes(n) : ~__mmask64(0);
    const __m512i t = Tail ? _mm512_maskz_loadu_epi8(valid, src) : load(src);
    const __m512i o = Tail ? _mm512_maskz_loadu_epi8(valid, own) : load(own);
    const __m512i r = Tail ? _mm512_maskz_loadu_epi8(valid, ind) : load(ind);
    const __mmask64 high = _mm512_movepi8_mask(t);
    const __mmask64 low = _knot_mask64(high);
    // Pixels that can change: owned and recorded with the index the DIB shows. Lanes past
    // n hold owner 0.
    __mmask64 claimed = _mm512_mask_cmpeq_epi8_mask(_mm512_test_epi8_mask(o, o), r, t);
    if (_kortestz_mask64_u8(claimed, claimed)) {
        store_pixels<Tail>(out, pick_colours(k.base, t, low, high), n);
        return counts;
    }
    // Inside a sprite one owner claims every pixel: its colours serve them all.
    const __m512i first = _mm512_broadcastb_epi8(_mm512_castsi512_si128(o));
    const __mmask64 all_first = _mm512_mask_cmpeq_epi8_mask(claimed, o, first);
    if (!Tail && _kortestc_mask64_u8(all_first, all_first)) {
        const OwnerPlanes &p =
            owner_planes(k, uint8_t(_mm_cvtsi128_si32(_mm512_castsi512_si128(o))));
        counts = _mm512_add_epi8(counts, pick(p.plane[changed], t, low, high));
        store_pixels<Tail>(out, pick_colours(p, t, low, high), n);
        return counts;
    }
    Colours colours = pick_colours(k.base, t, low, high);
    do {
        const uint32_t lane = uint32_t(__builtin_ctzll(_cvtmask64_u64(claimed)));
        const __m512i id = _mm512_permutexvar_epi8(_mm512_set1_epi8(char(lane)), o);
        const __mmask64 mine = _mm512_mask_cmpeq_epi8_mask(claimed, o, id);
        const OwnerPlanes &p =
            owner_planes(k, uint8_t(_mm_cvtsi128_si32(_mm512_castsi512_si128(id))));
        counts = _mm512_mask_add_epi8(counts, mine, counts, pick(p.plane[changed], t, low, high));
        colours.blue = _mm512_mask_mov_epi8(colours.blue, mine, pick(p.plane[blue], t, low, high));
        colours.green =
            _mm512_mask_mov_epi8(colours.green, mine, pick(p.plane[green], t, low, high));
        colours.red = _mm512_mask_mov_epi8(colours.red, mine, pick(p.plane[red], t, low, high));
        claimed = _kandn_mask64(mine, claimed);
    } while (!_kortestz_mask64_u8(claimed, claimed));
    store_pixels<Tail>(out, colours, n);
    return counts;
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) uint32_t photo_all(Context &k) {
    const PhotoRows &rows = *k.rows;
    const int32_t w = rows.width;
    const uint32_t pixel_bytes = 3 * uint32_t(w);
    uint32_t count = 0;
    for (int32_t m = 0; m < rows.height; ++m) {
        const uint8_t *src = rows.src + size_t(m) * rows.row8;
        uint8_t *out = rows.out + size_t(m) * rows.row24;
        const ptrdiff_t p = ptrdiff_t(m) * rows.plane_step;
        const uint8_t *ind = rows.indices + p, *own = rows.owner + p;
        // At most 129 blocks a row (8192 pixels), each adding at most 1 to a lane.
        __m512i counts = _mm512_setzero_si512();
        int32_t i = 0;
        for (; i + block <= w; i += block)
            counts = photo_block<false>(k, src + i, ind + i, own + i, out + 3 * i, block, counts);
        if (i < w)
            counts = photo_block<true>(k, src + i, ind + i, own + i, out + 3 * i, w - i, counts);
        count += uint32_t(byte_sum(counts));
        std::memset(out + pixel_bytes, 0, rows.row24 - pixel_bytes);
    }
    return count;
}

}  // namespace

uint32_t photo_rows_avx512(const PhotoRows &rows) {
    static_assert(sizeof(Context) < 12 * 1024, "the context lives on the stack");
    Context k;
    k.rows = &rows;
    fill_planes(&k.base, rows, 0);
    std::memset(k.tag, 0, sizeof k.tag);
    return photo_all(k);
}

#else

uint32_t photo_rows_avx512(const PhotoRows &rows) { return photo_rows_sse2(rows); }

#endif
