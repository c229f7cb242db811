// Counters and last-seen values of the stage draw and baby draw hooks and the surfaces.
#pragma once
#include <cstdint>

constexpr uint32_t plane_capacity = 0x870000;   // pixels per render plane
constexpr uint32_t unknown_capacity = 8;

struct UnknownBaby {
    uint32_t object;       // game address of the baby sprite
    uint8_t window[96];    // name window bytes as read
    int32_t length;        // bytes of the window that could be read
};

struct RenderState {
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
    uint32_t claimed;                // owned pixels on the stage surface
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
};

extern RenderState render_state;
