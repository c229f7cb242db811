#include "photo/photo_publish.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "chair/chair_state.h"
#include "os/os_layer.h"
#include "palettes/palette_table.h"
#include "patching/guarded_read_win32.h"
#include "photo/photo_core.h"
#include "photo/photo_state.h"
#include "present/present.h"
#include "render/render_state.h"

namespace {

constexpr uint32_t compare_piece = 1024;   // bytes of the game's block compared at a time

uint32_t address_of(const void *pointer) { return uint32_t(uintptr_t(pointer)); }
HGLOBAL block_of(uint32_t handle) { return reinterpret_cast<HGLOBAL>(uintptr_t(handle)); }

uint8_t *pages(uint32_t size) {
    return static_cast<uint8_t *>(
        os.virtual_alloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
}

// On the locked DIB at `dib`: checks its header and the crop, copies it and composes its
// 24-bit version. Leaves photo_handle at 0 and counts the refusal when any of these fails.
void compose_locked(uint32_t handle, uint32_t dib, const GameRect &crop) {
    PhotoState &p = photo_state;
    const RenderState &r = render_state;
    const SIZE_T size = os.global_size(block_of(handle));
    uint8_t head[photo_dib::pixels8];
    int32_t width = 0, height = 0;
    const uint32_t length = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(size);
    const uint32_t rgb_len = length >= photo_dib::pixels8 && safe(dib, head, sizeof head)
                                 ? wg21_photo_size(head, length, &width, &height)
                                 : 0;
    if (rgb_len == 0) {
        ++p.photo_header_reject;
        return;
    }

    // The game makes the DIB of the crop's part on the drawport: that part must be the DIB's
    // rectangle.
    const int64_t x = std::max<int64_t>(int64_t(crop.left) + r.layout.origin_x, 0);
    const int64_t y = std::max<int64_t>(int64_t(crop.top) + r.layout.origin_y, 0);
    const int64_t right = std::min<int64_t>(int64_t(crop.right) + r.layout.origin_x, r.layout.width);
    const int64_t bottom =
        std::min<int64_t>(int64_t(crop.bottom) + r.layout.origin_y, r.layout.height);
    if (right - x != width || bottom - y != height) {
        ++p.photo_crop_reject;
        return;
    }

    const uint32_t original_len =
        photo_dib::pixels8 + photo_row8(uint32_t(width)) * uint32_t(height);
    p.photo_original = pages(original_len);
    p.photo_rgb = pages(rgb_len);
    if (p.photo_original == nullptr || p.photo_rgb == nullptr ||
        !safe(dib, p.photo_original, original_len)) {
        ++p.photo_copy_reject;
        return;
    }

    const uint32_t n = wg26_photo_compose(p.photo_original, original_len, r.indices, r.owner,
                                          r.layout.width, r.layout.height, int32_t(x),
                                          int32_t(y), photo_palette_table(),
                                          palette_state.palette_count, &chair_state.chair_colors,
                                          p.photo_rgb, rgb_len);
    if (n == 0) {
        ++p.photo_no_rgb;
        return;
    }
    // The DIB copied, then its pixels composed with the surface's indices and owners.
    p.photo_fresh_pages += photo_pages(original_len) + photo_pages(rgb_len);
    p.photo_bytes += 3 * uint64_t(original_len) + 2 * uint64_t(width) * uint64_t(height) + rgb_len;
    p.photo_original_len = original_len;
    p.photo_rgb_len = rgb_len;
    p.photo_handle = handle;
    ++p.photo_captures;
    p.photo_pixels += n;
}

// 1 when the locked block at `dib` of `size` bytes begins with the module's copy of the DIB.
// The pages are checked once; the bytes are read in pieces under the fault guard.
int matches_original(uint32_t dib, SIZE_T size) {
    const PhotoState &p = photo_state;
    if (dib == 0 || size < p.photo_original_len) return 0;
    ReadableSpan span{0, 0};
    uint8_t piece[compare_piece];
    for (uint32_t at = 0; at < p.photo_original_len; at += compare_piece) {
        const uint32_t n = p.photo_original_len - at < compare_piece ? p.photo_original_len - at
                                                                     : compare_piece;
        if (!safe_in(dib + at, piece, n, &span) ||
            std::memcmp(piece, p.photo_original + at, n) != 0)
            return 0;
    }
    return 1;
}

}  // namespace

void photo_clear() {
    PhotoState &p = photo_state;
    if (p.photo_original != nullptr) os.virtual_free(p.photo_original, 0, MEM_RELEASE);
    if (p.photo_rgb != nullptr) os.virtual_free(p.photo_rgb, 0, MEM_RELEASE);
    p.photo_handle = 0;
    p.photo_original = nullptr;
    p.photo_original_len = 0;
    p.photo_rgb = nullptr;
    p.photo_rgb_len = 0;
}

void photo_prepare(uint32_t handle, const GameRect *crop) {
    PhotoState &p = photo_state;
    const RenderState &r = render_state;
    // Only the last DIB the game makes can be the one it returns.
    photo_clear();
    if (handle == 0 || r.claimed == 0 || r.stage_port == 0 || crop == nullptr) {
        ++p.photo_no_owner;
        ++p.photo_rejects;
        return;
    }
    void *locked = os.global_lock(block_of(handle));
    if (locked == nullptr) {
        ++p.photo_header_reject;
        ++p.photo_rejects;
        return;
    }
    compose_locked(handle, address_of(locked), *crop);
    os.global_unlock(block_of(handle));
    if (p.photo_handle == 0) {
        photo_clear();
        ++p.photo_rejects;
    }
}

uint32_t photo_publish(uint32_t handle) {
    PhotoState &p = photo_state;
    if (p.photo_handle == 0) return handle;
    ++p.photo_publish_attempts;
    if (p.photo_handle != handle || p.photo_original == nullptr || p.photo_rgb == nullptr ||
        p.photo_rgb_len == 0) {
        ++p.photo_publish_mismatch;
        return handle;
    }

    // The game's block must still hold the DIB the photo was composed from.
    void *locked = os.global_lock(block_of(handle));
    const int same = locked != nullptr &&
                     matches_original(address_of(locked), os.global_size(block_of(handle)));
    if (locked != nullptr) os.global_unlock(block_of(handle));
    if (!same) {
        ++p.photo_publish_mismatch;
        return handle;
    }

    HGLOBAL fresh = os.global_alloc(GMEM_MOVEABLE | GMEM_ZEROINIT, p.photo_rgb_len);
    void *to = fresh != nullptr ? os.global_lock(fresh) : nullptr;
    if (to == nullptr) {
        if (fresh != nullptr) os.global_free(fresh);
        ++p.photo_publish_alloc_fail;
        return handle;
    }
    std::memcpy(to, p.photo_rgb, p.photo_rgb_len);
    os.global_unlock(fresh);
    // The game's block compared with the copy, the photo copied into a new block.
    p.photo_fresh_pages += photo_pages(p.photo_rgb_len);
    p.photo_bytes += 2 * uint64_t(p.photo_original_len) + 2 * uint64_t(p.photo_rgb_len);

    // The game's block goes only once the new one is ready; if it cannot go, the game keeps it.
    if (os.global_free(block_of(handle)) != nullptr) {
        os.global_free(fresh);
        ++p.photo_publish_free_fail;
        return handle;
    }
    ++p.photo_published;
    return address_of(fresh);
}
