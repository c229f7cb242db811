// Garment cache, clothing capture counters and the companion circle check.
#pragma once
#include <cstdint>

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
};

extern ClothingState clothing_state;
