// Garment cache, clothing capture counters and the companion circle check.
#pragma once
#include <cstdint>

#include "render/render_types.h"

constexpr uint32_t garment_capacity = 512;

struct GarmentEntry {
    char name[68];   // normalised garment file name, ending in ".clo"
    uint8_t kind;    // garment kind; 1 until a palette is loaded
};

struct ClothingState {
    uint32_t flat_records;
    uint32_t add_records;
    uint32_t garment_bad_vector;
    uint32_t garment_bad_record;
    uint32_t garment_bad_name;
    uint32_t garment_bad_range;
    uint32_t garment_file_fail;
    uint32_t garment_palette_fail;
    uint32_t stock_primitives_skipped;
    uint32_t garment_reads;
    uint32_t garment_custom;
    uint32_t garment_rejects;
    uint32_t garment_matches;
    uint32_t garment_conflicts;
    uint32_t garment_pixels;
    GarmentEntry garment_cache[garment_capacity];
    uint32_t garment_count;
    uint32_t plus_circle;
    uint32_t plus_circle_calls;
    uint32_t cloth_circles;
    uint32_t cloth_paints;
    uint32_t cloth_lines;
    uint32_t cloth_polys;
    uint32_t cloth_body;
    uint32_t cloth_diff;
    uint32_t cloth_excluded;
    uint32_t cloth_skips;
    uint32_t cloth_flag_fail;
    uint32_t cloth_port_miss;
    uint32_t cloth_mixed;
    uint32_t cloth_scratch;

    // Scope of the baby draw (or stage draw) whose clothing primitives are recorded; the
    // draw hooks open it before the game draws and close it afterwards.
    int32_t cloth_frame;        // 1 while the game's draw runs and clothes_ready is 1
    int32_t cloth_touched;      // a garment primitive changed a pixel in this draw
    int32_t cloth_active;       // cloth_mask was cleared in this draw
    uint32_t cloth_figure;      // figure whose ball kinds are loaded; 0 when none
    uint32_t cloth_ball_count;  // ball kinds loaded for cloth_figure; 0 when none
    uint32_t root_block;        // draw block of the last texture call; 0 when none
    int32_t root_kind;          // its garment kind; -1 when none
    PortLayout cloth_port;      // the stage drawport of the draw, as snapshotted before it
    int32_t cloth_first;        // first stage row changed by a garment primitive
    int32_t cloth_last;         // last such row; -1 when none
};

extern ClothingState clothing_state;
