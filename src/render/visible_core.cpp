/*
 * Clips a screen copy to the stage plane and turns the clipped pixels into colours.
 * wg17_clip_transfer yields a Transfer whose source and destination corners move together, so the
 * copy is never scaled. wg26_compose_multi takes such a transfer, prepares table rows for the
 * owners found in it and leaves the lookups and the count to wg26_compose_table.
 */
#include "render/visible_core.h"

#include <cstddef>

#include "render/compose_table.h"

int wg17_clip_transfer(const GameRect *source, const GameRect *destination, int32_t origin_x,
                       int32_t origin_y, int32_t plane_width, int32_t plane_height,
                       Transfer *out) {
    if (source == nullptr || destination == nullptr || out == nullptr) return 0;
    if (plane_width < 1 || plane_width > max_port_side) return 0;
    if (plane_height < 1 || plane_height > max_port_side) return 0;
    // 64-bit throughout: rectangle sides and origins may be any int32.
    int64_t w = int64_t(source->right) - source->left;
    int64_t h = int64_t(source->bottom) - source->top;
    if (w <= 0 || h <= 0) return 0;
    if (int64_t(destination->right) - destination->left != w ||
        int64_t(destination->bottom) - destination->top != h)
        return 0;
    int64_t sx = int64_t(source->left) + origin_x;
    int64_t sy = int64_t(source->top) + origin_y;
    int64_t dx = destination->left;
    int64_t dy = destination->top;
    // Cutting the source's left edge moves the destination by the same amount: sx -5, w 20, dx 100
    // become 0, 15, 105. The width may drop to zero or below here; the test after all the clipping
    // catches that.
    if (sx < 0) {
        w += sx;
        dx -= sx;
        sx = 0;
    }
    if (sy < 0) {
        h += sy;
        dy -= sy;
        sy = 0;
    }
    if (sx >= plane_width || sy >= plane_height) return 0;
    if (w > plane_width - sx) w = plane_width - sx;
    if (h > plane_height - sy) h = plane_height - sy;
    // A negative destination cuts the other way: dx -3 advances sx by 3 and takes 3 from w.
    if (dx < 0) {
        sx -= dx;
        w += dx;
        dx = 0;
    }
    if (dy < 0) {
        sy -= dy;
        h += dy;
        dy = 0;
    }
    if (w <= 0 || h <= 0) return 0;
    if (dx + w > max_destination_extent || dy + h > max_destination_extent) return 0;
    *out = Transfer{int32_t(sx), int32_t(sy), int32_t(dx), int32_t(dy), int32_t(w), int32_t(h)};
    return 1;
}

int32_t wg26_compose_multi(const uint8_t *indices, const uint8_t *owner, int32_t plane_width,
                           int32_t plane_height, const Transfer *transfer,
                           const palette_t *base, const palette_t *table,
                           uint32_t palette_count, const ChairColors *chair, uint32_t *output,
                           uint32_t output_capacity) {
    if (indices == nullptr || owner == nullptr || transfer == nullptr || base == nullptr ||
        table == nullptr)
        return 0;
    // The table rows of the owner ids in the transfer, then one lookup per pixel.
    const Transfer t = *transfer;
    // Checked before the owner plane is read, since the loops below index it without bounds tests.
    if (!wg26_transfer_fits(&t, plane_width, plane_height, t.width, output_capacity)) return 0;
    // Shared by successive calls, so calls must not overlap. Rows left from earlier calls do no
    // harm, because each owner id in this transfer is refilled before the lookup.
    static ComposeTable scratch;
    bool filled[256] = {};
    for (int32_t i = 0; i < t.height; ++i) {
        const uint8_t *row = owner + size_t(t.src_y + i) * size_t(plane_width) + t.src_x;
        for (int32_t j = 0; j < t.width; ++j) {
            if (filled[row[j]]) continue;
            filled[row[j]] = true;
            wg26_fill_compose_rows(&scratch, row[j], row[j], base, table, palette_count, chair);
        }
    }
    return wg26_compose_table(&scratch, indices, owner, plane_width, plane_height, &t, output,
                              t.width, output_capacity);
}
