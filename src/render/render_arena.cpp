#include "render/render_arena.h"

#include <windows.h>

#include <cstring>

#include "os/os_layer.h"
#include "render/render_state.h"

namespace {

// The column spans of the two surfaces; they move with their surface as its planes do.
ColumnSpan surface_columns[2][max_port_side];

uint8_t **plane_pointer(ArenaPlane plane) {
    RenderState &s = render_state;
    switch (plane) {
    case plane_raw: return &s.raw;
    case plane_before: return &s.before;
    case plane_after: return &s.after;
    case plane_indices: return &s.indices;
    case plane_owner: return &s.owner;
    case plane_relay_indices: return &s.relay_indices;
    case plane_relay_owner: return &s.relay_owner;
    case plane_cloth_mask: return &s.cloth_mask;
    case plane_cloth_value: return &s.cloth_value;
    case plane_prim_before: return &s.prim_before;
    case plane_prim_after: return &s.prim_after;
    case arena_plane_count: break;
    }
    return nullptr;
}

void set_planes(uint8_t *arena) {
    for (uint32_t p = 0; p < arena_plane_count; ++p)
        *plane_pointer(ArenaPlane(p)) = arena ? arena + arena_planes[p].offset : nullptr;
    // Every owner starts at 0, so every span starts empty.
    std::memset(surface_columns, 0, sizeof surface_columns);
    render_state.columns = arena ? surface_columns[0] : nullptr;
    render_state.spare_columns = arena ? surface_columns[1] : nullptr;
}

}  // namespace

int alloc_buffers() {
    // Committed pages come zero-filled: every owner id starts at 0.
    void *block = os.virtual_alloc(nullptr, arena_size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    render_state.arena = static_cast<uint8_t *>(block);
    set_planes(render_state.arena);
    return render_state.arena != nullptr;
}

void free_buffers() {
    if (render_state.arena != nullptr) os.virtual_free(render_state.arena, 0, MEM_RELEASE);
    render_state.arena = nullptr;
    set_planes(nullptr);
}
