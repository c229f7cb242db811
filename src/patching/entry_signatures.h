// The game build this module knows: its fixed image base and the ten entry points whose
// prologues a detour may replace, each with the bytes expected there. Platform-free.
#pragma once
#include <cstdint>

#include "patching/site_checks.h"

constexpr uint32_t game_image_base = 0x400000;

// Entry points, by the game routine they start.
constexpr uint32_t stage_draw_entry = 0x4F7687;
constexpr uint32_t xcopy_entry = 0x47A2D8;        // XCopyBits
constexpr uint32_t kind3_entry = 0x48C419;        // known, but detoured by no installer
constexpr uint32_t fill_entry = 0x47AE5D;
constexpr uint32_t baby_draw_entry = 0x5887A0;    // BabySprite::Draw
constexpr uint32_t key_copy_entry = 0x4AC5D2;     // key-colour copy loop
constexpr uint32_t plain_copy_entry = 0x4AC650;   // plain copy loop
constexpr uint32_t film_entry = 0x4ABC89;         // filmstrip routine
constexpr uint32_t photo_draw_entry = 0x4F66FB;   // camera draw routine
constexpr uint32_t photo_save_entry = 0x4768DC;

// Expected prologues: whole instructions without any relative branch, so that a
// trampoline can run them unchanged from another address.
inline constexpr uint8_t stage_sig[] = {0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x78};
inline constexpr uint8_t xcopy_sig[] = {0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x64};
inline constexpr uint8_t kind3_sig[] = {0x55, 0x8B, 0xEC, 0x6A, 0xFF};
inline constexpr uint8_t fill_sig[] = {0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x2C};
inline constexpr uint8_t baby_draw_sig[] = {0x55, 0x8B, 0xEC, 0x51, 0x89, 0x4D, 0xFC};
inline constexpr uint8_t chair_sig[] = {0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x08};   // both copy loops
inline constexpr uint8_t film_sig[] = {0x55, 0x8B, 0xEC, 0x81, 0xEC, 0xA4, 0x01, 0x00, 0x00};
inline constexpr uint8_t photo_draw_sig[] = {0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x14};
inline constexpr uint8_t photo_save_sig[] = {0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x18};

struct EntrySignature {
    uint32_t address;          // entry in the game executable loaded at game_image_base
    uint8_t length;            // prologue bytes a detour replaces, 5..9
    const uint8_t *expected;   // `length` bytes
    const char *role;          // the game routine that starts there
};

constexpr uint32_t entry_kind_count = 10;   // kinds 1..10

// Row k - 1 holds kind k.
inline constexpr EntrySignature entry_signatures[entry_kind_count] = {
    {stage_draw_entry, sizeof stage_sig, stage_sig, "stage draw"},
    {xcopy_entry, sizeof xcopy_sig, xcopy_sig, "XCopyBits"},
    {kind3_entry, sizeof kind3_sig, kind3_sig, "entry of kind 3"},
    {fill_entry, sizeof fill_sig, fill_sig, "fill routine"},
    {baby_draw_entry, sizeof baby_draw_sig, baby_draw_sig, "BabySprite::Draw"},
    {key_copy_entry, sizeof chair_sig, chair_sig, "key-colour copy loop"},
    {plain_copy_entry, sizeof chair_sig, chair_sig, "plain copy loop"},
    {film_entry, sizeof film_sig, film_sig, "filmstrip routine"},
    {photo_draw_entry, sizeof photo_draw_sig, photo_draw_sig, "camera draw routine"},
    {photo_save_entry, sizeof photo_save_sig, photo_save_sig, "entry of kind 10"},
};

// Kinds the build gate checks, in the order it checks them.
constexpr uint32_t gate_kinds[3] = {1, 5, 2};

// Copies the row of `kind` into `out`; 0 for a kind outside 1..10 or a null `out`.
int entry_signature(uint32_t kind, EntrySignature *out);

// The row of `kind` as an expectation about the game's bytes (site_checks.h); 0 for a kind
// outside 1..10 or a null `out`.
int entry_expectation(uint32_t kind, SiteExpectation *out);
