// Toy palettes: the toy cache and its counters.
#pragma once
#include <cstdint>

constexpr uint32_t toy_capacity = 128;

struct ToyEntry {
    char path[768];      // full file name of the toy module
    uint8_t palette_id;  // 0 when the toy has no palette or it failed
};

struct ToyState {
    ToyEntry toy_cache[toy_capacity];
    uint32_t toy_count;
    uint32_t toy_module_matches;
    uint32_t toy_reads;
    uint32_t toy_custom;
    uint32_t toy_reject;
    uint32_t toy_sidecar_reads;
    uint32_t toy_sidecar_custom;
    uint32_t toy_file_fail;
    uint32_t toy_bad_metadata;
    uint32_t toy_palette_fail;
};

extern ToyState toy_state;
