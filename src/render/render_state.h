// Shared render state: the planes, the stage and spare surfaces, the relay drawport, the
// scope of the draw in progress and the flags the hooks share, and the counters and
// last-seen values of the stage draw and baby draw hooks and the surfaces.
#pragma once
#include <cstdint>

#include "render/render_types.h"

constexpr uint32_t unknown_capacity = 8;

struct UnknownBaby {
    uint32_t object;       // game address of the baby sprite
    uint8_t window[96];    // name window bytes as read
    int32_t length;        // bytes of the window that could be read
};

struct RenderState {
    // Planes carved from the arena; `indices` and `owner` start there as well but move
    // with their surface (see working_surface.h).
    uint8_t *arena;
    uint8_t *raw;            // staging copy of drawport rows, bottom-up
    uint8_t *before;
    uint8_t *after;
    uint8_t *cloth_mask;
    uint8_t *cloth_value;
    uint8_t *prim_before;
    uint8_t *prim_after;

    // The current stage surface: which drawport the planes `indices` and `owner` describe.
    PortLayout layout;       // its geometry when the planes were last initialised for it
    uint32_t stage_port;     // 0 when the planes describe nothing
    uint32_t claimed;        // pixels whose owner id is not 0, as last counted
    RowRange actor_rows;     // first and last row holding an owned pixel
    uint8_t *indices;        // indices as last recorded
    uint8_t *owner;          // owner id of each pixel
    ColumnSpan *columns;     // per row: the columns that can hold owned pixels. Capture
                             // rebuilds them; a pass that gives pixels owners must too.

    // The spare surface: the most recently preserved one, exchanged with the current one.
    uint8_t *spare_arena;    // its allocation, made on first need
    PortLayout spare_layout;
    uint32_t spare_port;
    uint32_t spare_claimed;
    RowRange spare_rows;
    uint8_t *spare_indices;
    uint8_t *spare_owner;
    ColumnSpan *spare_columns;

    // The relay drawport: a second offscreen drawport into which the stage was copied.
    // It has no row range and is never exchanged. Its planes are written only over the
    // destination of the copy that was relayed: `relay_extent` (dst_x, dst_y, width,
    // height, packed with relay_layout's width) holds every non-zero relay owner.
    PortLayout relay_layout;
    uint32_t relay_port;
    uint32_t relay_claimed;
    uint8_t *relay_indices;
    uint8_t *relay_owner;
    Transfer relay_extent;   // width 0: every relay owner is 0

    // Scope of the draw in progress.
    uint32_t draw_port;      // drawport the current stage draw draws into
    uint32_t scope_sprite;   // sprite whose stage draw is running; 0 outside
    uint32_t scope_baby;     // baby whose sprite draw is being captured; 0 outside
    uint8_t scope_id;        // owner id the capture in progress writes
    uint8_t draw_id;         // owner id of what the sprite of the stage draw in progress
                             // writes itself: its toy palette id, else 0
    int32_t nested_busy;     // 1 while a baby draw capture runs
    int32_t nested_seen;     // a baby draw or bridge paint happened in this stage draw
    int32_t baby_captured;   // a baby drawn in this stage draw was captured: the record of
                             // the whole surface (`indices`) is the stage as it left it
    int32_t direct_seen;     // the baby drawn was the stage draw's own sprite

    // Flags. `active` and `thread_id` live with installation and start-up.
    int32_t in_draw;            // a stage draw or the camera's photo draw is running
    int32_t in_present;         // presenting or queueing a screen copy
    int32_t photo_in_progress;  // the game's camera routine runs under the camera hook

    uint32_t draws;
    uint32_t fast_draws;
    uint32_t full_draws;
    uint32_t ported;
    uint32_t readfail;
    uint32_t snapshot_errors[5];     // by failure code 1..4; 0 unused
    uint32_t scope_matches;
    uint32_t scope_misses;
    uint32_t baby_calls;
    uint32_t actors;
    uint32_t direct_baby_captures;
    uint32_t direct_baby_reject;
    uint32_t nested_baby_calls;
    uint32_t nested_baby_captures;
    uint32_t nested_baby_port_reject;
    uint32_t nested_baby_snapshot_reject;
    uint32_t port_resets;
    uint32_t surface_switches;
    uint32_t surface_preserved;
    uint32_t spare_alloc_fail;
    uint32_t name_fail;
    uint32_t exact_matches;
    uint32_t nearby_matches;
    uint32_t toy_captures;
    uint32_t last_w;
    uint32_t last_h;
    uint32_t last_stride;
    uint32_t last_alloc;
    uint32_t last_bits;
    UnknownBaby unknown[unknown_capacity];
    uint32_t unknown_count;

    // Bytes that snapshots and captures read and write in their streams, counted from their
    // geometry: the floor of the frame benchmark (scripts/frame_bench.sh). Not reported.
    uint64_t snapshot_bytes;   // the drawport's rows read, the plane written
    uint64_t capture_bytes;    // the stage, before and index planes read
};

extern RenderState render_state;
