/*
 * Keeps ownership for two drawports by exchanging the current surface in render_state with a
 * spare. adopt_surface starts a surface afresh and first lets preserve_surface move the old one
 * aside; select_surface brings it back when its drawport is drawn again. The column spans and the
 * row range are bounds on the owned pixels, which let surface_row_owns rule out a row without
 * scanning the owner plane.
 */
#include "render/working_surface.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "os/os_layer.h"
#include "render/native_frame_core.h"
#include "render/render_state.h"

void reset() {
    RenderState &s = render_state;
    ++s.port_resets;
    s.stage_port = 0;
    s.claimed = 0;
    // Last before first is the empty range, so surface_row_owns answers 0 for every row.
    s.actor_rows = RowRange{0, -1};
    s.relay_port = 0;
    s.relay_claimed = 0;
}

// All fields that describe a surface must change places together, or a layout would be used with
// the other surface's planes. spare_arena stays, as it only records that the spare memory exists.
void swap_surface() {
    RenderState &s = render_state;
    std::swap(s.layout, s.spare_layout);
    std::swap(s.stage_port, s.spare_port);
    std::swap(s.claimed, s.spare_claimed);
    std::swap(s.actor_rows, s.spare_rows);
    std::swap(s.indices, s.spare_indices);
    std::swap(s.owner, s.spare_owner);
    std::swap(s.columns, s.spare_columns);
    ++s.surface_switches;
}

void select_surface(uint32_t drawport) {
    const RenderState &s = render_state;
    if (drawport != 0 && drawport != s.stage_port && drawport == s.spare_port &&
        s.spare_arena != nullptr)
        swap_surface();
}

void preserve_surface(uint32_t drawport) {
    RenderState &s = render_state;
    if (s.photo_in_progress) return;
    if (s.stage_port == 0 || s.claimed == 0 || s.stage_port == drawport) return;
    if (s.spare_arena == nullptr) {
        void *block =
            os.virtual_alloc(nullptr, spare_size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (block == nullptr) {
            // Without a spare the caller carries on and overwrites the current surface, losing its
            // owners.
            ++s.spare_alloc_fail;
            return;
        }
        s.spare_arena = static_cast<uint8_t *>(block);
        s.spare_indices = s.spare_arena;
        s.spare_owner = s.spare_arena + plane_capacity;
    }
    swap_surface();
    ++s.surface_preserved;
}

void adopt_surface(uint32_t drawport, const PortLayout &layout, const uint8_t *pixels) {
    RenderState &s = render_state;
    const uint32_t count = uint32_t(layout.width) * uint32_t(layout.height);
    // Must come before the assignments below, which would otherwise overwrite the surface being
    // preserved.
    preserve_surface(drawport);
    s.layout = layout;
    s.relay_port = 0;
    s.relay_claimed = 0;
    s.stage_port = drawport;
    std::memset(s.owner, 0, count);
    if (s.columns != nullptr)
        std::fill_n(s.columns, layout.height, ColumnSpan{0, 0});
    std::memcpy(s.indices, pixels, count);
    s.claimed = 0;
}

void rebuild_columns(int32_t first, int32_t last) {
    RenderState &s = render_state;
    if (s.columns == nullptr || s.owner == nullptr) return;
    const int32_t width = s.layout.width;
    // Rows outside the surface are clamped: -3..120 at height 100 becomes 0..99. An empty range
    // runs no loop.
    if (first < 0) first = 0;
    if (last > s.layout.height - 1) last = s.layout.height - 1;
    for (int32_t r = first; r <= last; ++r)
        s.columns[r] = owned_span(s.owner + size_t(r) * size_t(width), width);
}

void widen_columns(int32_t first, int32_t last, int32_t begin, int32_t end) {
    RenderState &s = render_state;
    if (s.columns == nullptr || begin >= end) return;
    if (first < 0) first = 0;
    if (last > s.layout.height - 1) last = s.layout.height - 1;
    for (int32_t r = first; r <= last; ++r) widen_span(&s.columns[r], begin, end);
}

int surface_row_owns(int32_t row, int32_t x, int32_t width) {
    const RenderState &s = render_state;
    if (row < s.actor_rows.first || row > s.actor_rows.last) return 0;
    if (s.columns == nullptr) return 1;
    const ColumnSpan span = s.columns[row];
    // Both ranges are half-open. For span 10..20, x 5 with width 5 ends at 10 and does not touch;
    // width 6 does.
    return span.begin < span.end && x < span.end && x + width > span.begin;
}
