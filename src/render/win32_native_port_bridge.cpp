#include "render/win32_native_port_bridge.h"

#include "patching/guarded_read_win32.h"
#include "render/port_layout.h"

int wg14_bind_live_indexed_xdrawport(uint32_t drawport, PortLayout *out) {
    ReadableSpan pixels{0, 0};
    return bind_live_port(drawport, out, &pixels);
}

int bind_live_port(uint32_t drawport, PortLayout *out, ReadableSpan *pixels) {
    if (drawport == 0 || out == nullptr) return 0;
    uint8_t block[drawport_field::block_size];
    // One span for the whole bind: the pixel memory may lie in the pages of the drawport.
    if (!safe_in(drawport, block, sizeof block, pixels)) return 0;
    PortLayout bound;
    if (!drawport_layout(block, drawport, &bound)) return 0;
    // Both ends of the pixel memory must be readable; the pixels are not copied here.
    uint8_t edge;
    if (!safe_in(bound.bits, &edge, 1, pixels) ||
        !safe_in(bound.bits + bound.size - 1, &edge, 1, pixels))
        return 0;
    if (!wg13_valid_port(&bound)) return 0;
    *out = bound;
    return 1;
}
