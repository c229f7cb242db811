#include "render/native_actor_capture.h"

#include "patching/guarded_read_win32.h"
#include "render/native_frame_core.h"
#include "render/render_state.h"
#include "render/win32_native_port_bridge.h"

int wg17_snapshot_indexed_port(uint32_t drawport, PortLayout *layout, uint8_t *staging,
                               uint32_t staging_capacity, uint8_t *plane,
                               uint32_t plane_capacity_bytes) {
    if (staging == nullptr || plane == nullptr || layout == nullptr) return snapshot_layout;
    ReadableSpan pixels{0, 0};
    if (!bind_live_port(drawport, layout, &pixels)) return snapshot_layout;
    if (uint64_t(plane_capacity_bytes) < uint64_t(layout->width) * uint64_t(layout->height))
        return snapshot_pixel_capacity;
    if (staging_capacity < layout->size) return snapshot_raw_capacity;
    // The whole allocation is checked as one guarded read would check it; the rows then go
    // straight into the packed top-down plane (the bitmap is bottom-up), in one pass.
    if (!safe_pack(layout->bits, layout->size, plane, uint32_t(layout->width),
                   uint32_t(layout->height), uint32_t(layout->stride), &pixels))
        return snapshot_read;
    return snapshot_ok;
}

int view(uint32_t drawport, PortLayout *layout, uint8_t *plane) {
    const int code = wg17_snapshot_indexed_port(drawport, layout, render_state.raw,
                                                raw_capacity, plane, plane_capacity);
    if (code == snapshot_ok) return 1;
    ++render_state.snapshot_errors[code];
    return 0;
}
