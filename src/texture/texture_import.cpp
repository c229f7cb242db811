#include "texture/texture_import.h"

#include <windows.h>

#include "bridge/bridge_state.h"
#include "entry/entry_state.h"
#include "palettes/palette_table.h"
#include "patching/detour_bytes.h"
#include "patching/entry_gate_win32.h"
#include "patching/guarded_read_win32.h"
#include "patching/native_detour_win32.h"
#include "patching/patch_state.h"
#include "render/render_state.h"
#include "render/render_types.h"
#include "texture/texture_index_core.h"
#include "texture/texture_state.h"

// The game's conversion routine, for the call below.
extern "C" const uint32_t texture_game_convert = texture_site::convert;

// texture_convert(destination, memory object), cdecl: runs the game's conversion on copies
// of the two arguments (the routine may change its own), then texture_restore with them
// and EBP, which is still the frame pointer of the routine that made the call.
asm(R"(
    .text
    .p2align 4
    .globl _texture_convert
_texture_convert:
    pushl 8(%esp)
    pushl 8(%esp)
    call *_texture_game_convert
    addl $8, %esp
    pushl %ebp
    pushl 12(%esp)
    pushl 12(%esp)
    call _texture_restore
    addl $12, %esp
    ret
)");

namespace {

using MemSizeFn = uint32_t(__thiscall *)(uint32_t self);
using MemLockFn = uint32_t(__thiscall *)(uint32_t self, uint32_t a, uint32_t b);
using MemUnlockFn = void(__thiscall *)(uint32_t self);

template <typename Fn> Fn game_routine(uint32_t address) { return reinterpret_cast<Fn>(address); }

struct RestoreCall {
    uint8_t *converted;
    const uint8_t *source;
    uint32_t row;
    uint32_t width;
    uint32_t rows;
    uint32_t count;
};

int restore_kernel(void *context) {
    RestoreCall &c = *static_cast<RestoreCall *>(context);
    c.count = wgtex_restore_rows(c.converted, c.source, c.row, c.width, c.rows);
    return 1;
}

// Writes back the picture's own indices, as many rows at a time as the staging plane
// holds: each chunk of picture rows is copied there, then written over the converted rows,
// both through the guard. Returns the pixels written; stops at the first chunk that fails.
uint32_t restore_picture(uint32_t destination, uint32_t data, int32_t width, int32_t height,
                         uint32_t row) {
    const uint32_t chunk = raw_capacity / row;
    uint32_t count = 0;
    for (uint32_t first = 0; first < uint32_t(height); first += chunk) {
        const uint32_t rows = uint32_t(height) - first < chunk ? uint32_t(height) - first : chunk;
        const uint32_t offset = first * row;
        RestoreCall c{reinterpret_cast<uint8_t *>(uintptr_t(destination + offset)),
                      render_state.raw, row, uint32_t(width), rows, 0};
        if (!safe(data + dib_pixel_offset + offset, render_state.raw, rows * row) ||
            !safe_call(destination + offset, rows * row, nullptr, restore_kernel, &c))
            break;
        count += c.count;
    }
    return count;
}

// Steps after the memory object gave its data address.
void import_picture(uint32_t destination, uint32_t data, uint32_t size) {
    TextureState &t = texture_state;
    uint8_t head[dib_pixel_offset];
    int32_t width = 0, height = 0;
    uint32_t row = 0;
    if (!safe(data, head, sizeof head) || !wgtex_dib_layout(head, size, &width, &height, &row, nullptr)) {
        ++t.texture_rejects;
        return;
    }
    const uint32_t id = wgtex_match_palette(head + dib_colour_table, palette_state.palettes,
                                            palette_state.palette_count,
                                            bridge_state.pawlets_palette_owner);
    if (id == 0) {
        ++t.texture_no_match;
        return;
    }
    const uint32_t restored = restore_picture(destination, data, width, height, row);
    ++t.texture_matches;
    t.texture_pixels += restored;
    t.texture_last_id = id;
}

}  // namespace

int texture_install() {
    if (wg_check_sites(game_memory, texture_sites, texture_site_count, nullptr) != texture_site_count)
        return 0;
    const SiteExpectation &convert_call = texture_sites[texture_convert_row];
    uint8_t call[branch_size];
    build_branch(call, op_call, convert_call.address,
                 uint32_t(uintptr_t(reinterpret_cast<const void *>(&texture_convert))));
    if (!cloth_patch_write(convert_call.address, call, convert_call.bytes)) return 0;
    if (!sig(convert_call.address, call, branch_size)) {
        cloth_patch_write(convert_call.address, convert_call.bytes, nullptr);
        return 0;
    }
    return 1;
}

extern "C" void __cdecl texture_restore(uint32_t destination, uint32_t memory_object,
                                        uint32_t caller_frame) {
    if (!patch_state.active || GetCurrentThreadId() != entry_state.thread_id) return;
    if (!wgtex_texture_path_call(game_memory, caller_frame)) return;
    TextureState &t = texture_state;
    ++t.texture_calls;
    const uint32_t size = game_routine<MemSizeFn>(texture_site::mem_size)(memory_object);
    if (size - dib_pixel_offset > max_dib_pixel_bytes) {
        ++t.texture_rejects;
        return;
    }
    const uint32_t data = game_routine<MemLockFn>(texture_site::mem_lock)(memory_object, 0, 0);
    if (data == 0) {
        ++t.texture_rejects;
        return;
    }
    import_picture(destination, data, size);
    game_routine<MemUnlockFn>(texture_site::mem_unlock)(memory_object);
}
