// Garment cache, ball kinds of the figure being drawn, the clothing capture's per-draw
// scope and its counters. Platform-free: the record walk builds in both trees.
#pragma once
#include <cstdint>

#include "render/render_types.h"

constexpr uint32_t garment_capacity = 512;
constexpr uint32_t garment_name_capacity = 68;   // 63 characters, ".clo" and the NUL
constexpr uint32_t figure_ball_capacity = 645;
constexpr uint32_t garment_entry_size = 48;       // one entry of a flat record's ball list

// Garment kinds: 0 a body ball, 1 a stock garment, k = 2..81 a custom garment whose
// palette is palette id k - 1.
constexpr uint8_t kind_body = 0;
constexpr uint8_t kind_stock = 1;
constexpr uint8_t kind_first_custom = 2;

struct GarmentEntry {
    char name[garment_name_capacity];   // normalised garment file name, ending in ".clo"
    uint8_t kind;                        // garment kind; 1 until a palette is loaded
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
    uint32_t plus_circle;       // entry of the companion's chained circle handler; 0 when none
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
    // What the primitive comparisons covered, for the benchmarks (not in the report): the
    // captures compared after their routine, their rows and their pixels.
    uint64_t prim_compares;
    uint64_t prim_rows;
    uint64_t prim_pixels;

    // Ball kinds of the figure last loaded (see garment_records.h). The draw hooks clear
    // cloth_figure and cloth_ball_count at the start of every draw, so each draw loads them
    // at its first clothing call and reuses them for the rest of it.
    uint8_t cloth_flags[figure_ball_capacity];   // garment kind of each ball
    uint32_t cloth_ball_count;  // entries of cloth_flags in use; 0 when nothing is loaded
    uint32_t cloth_figure;      // figure object they describe; 0 when none
    int32_t has_custom_cloth;   // some ball of that figure has a custom garment kind
    uint8_t entries[figure_ball_capacity * garment_entry_size];   // one flat record's list

    // Scope of the baby draw (or stage draw) whose clothing primitives are recorded; the
    // draw hooks open it before the game draws and close it afterwards.
    int32_t cloth_frame;        // 1 while the game's draw runs and clothes_ready is 1
    int32_t cloth_touched;      // a garment primitive changed a pixel in this draw
    int32_t cloth_active;       // cloth_mask was cleared in this draw
    uint32_t root_block;        // draw block of the last texture call; 0 when none
    int32_t root_kind;          // its garment kind; -1 when none
    PortLayout cloth_port;      // the stage drawport of the draw, as snapshotted before it
    int32_t cloth_first;        // first stage row changed by a garment primitive
    int32_t cloth_last;         // last such row; -1 when none
    int32_t cloth_left;         // columns of those changes, [left, right); empty when none
    int32_t cloth_right;

    // The primitive capture in progress.
    int32_t prim_busy;          // 1 while a primitive capture is open
    PortLayout prim_port;       // layout of the drawport the open primitive draws into
    int32_t prim_stage_x;       // stage column and row of its capture rectangle's corner
    int32_t prim_stage_y;
    int32_t prim_first_row;     // the rows of the rectangle copied and compared: all of them
    int32_t prim_last_row;      // for a garment primitive, for a body primitive those from
                                // the first to the last that held a mark when it opened

    // The stage rectangle of cloth_mask (rows mask_dirty_width bytes apart) that may hold a
    // non-zero mark; only it needs clearing when the next draw starts its marks.
    GameRect mask_dirty;
    int32_t mask_dirty_width;
};

extern ClothingState clothing_state;
