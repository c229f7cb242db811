// Adopted-save index: the baby registry and its counters.
#pragma once
#include <cstdint>

constexpr uint32_t registry_capacity = 512;

struct RegistryEntry {
    char name[80];          // internal baby name from the save header
    char palette_name[80];  // name from the save's palette section, or empty
    uint8_t palette_id;     // 0 = stock colours
    uint8_t ambiguous;      // 1 when a second save had the same name
    uint16_t save_word;     // first two bytes of the save
};

struct IdentityState {
    RegistryEntry registry[registry_capacity];
    uint32_t registry_count;
    uint32_t saves_seen;
    uint32_t save_fail;
    uint32_t duplicate_names;
    uint32_t cache_full;
    uint32_t stock_babies;
    uint32_t custom_babies;
};

extern IdentityState identity_state;
