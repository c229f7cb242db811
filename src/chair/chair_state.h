// High-chair tracking: counters, scoped filmstrip call sites, chair colour table.
#pragma once
#include <cstdint>

#include "render/render_types.h"

constexpr uint32_t film_site_capacity = 16;

struct FilmSite {
    uint32_t return_address;
    uint32_t count;
};

// Presentation compares this table with the one its composition table was filled from, so
// a slot handed out (count and slot written) shows from the next presentation on.
struct ChairColors {
    uint8_t slots[176];   // stage index behind chair colour code 81 + slot
    uint32_t count;       // slots in use
};

struct ChairState {
    uint32_t chair_scratch;
    uint32_t chair_outside;
    uint32_t chair_cleared;
    uint32_t chair_copy_calls;
    uint32_t chair_mapped;
    uint32_t chair_final_cleared;
    uint32_t stock_tray_count;
    uint32_t chair_garment_restored;
    uint32_t chair_outline_restored;
    uint32_t chair_alloc_fail;
    uint32_t film_total;
    uint32_t chair_calls;
    uint32_t chair_opaque;
    uint32_t chair_reject;
    FilmSite film_sites[film_site_capacity];
    uint32_t film_site_count;
    ChairColors chair_colors;

    // Baby-draw chair state, set by the baby draw hook around each captured baby draw.
    int32_t chair_tracking;     // 1 during a captured baby draw
    PortLayout chair_actor;     // the stage layout of that draw, as snapshotted before it
    int32_t chair_mask_ready;   // the chair mask was cleared in this draw
    int32_t chair_first;        // first stage row marked in the chair mask
    int32_t chair_last;         // last such row; -1 when none
    int32_t chair_log_written;  // the first high-chair baby capture was reported
};

extern ChairState chair_state;
