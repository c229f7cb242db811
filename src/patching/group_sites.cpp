/*
 * Builds the constant tables of places in the game whose bytes are compared before patching. Rows
 * come either from the entry signatures, by kind, or from a call address paired with the routine
 * it must reach. The optional groups are then gathered into one list of name, table and row count,
 * which refers to the tables and copies nothing.
 */
#include "patching/group_sites.h"

#include "clothing/cloth_routines.h"
#include "outline/outline_routines.h"
#include "patching/camera_group.h"
#include "patching/entry_signatures.h"
#include "texture/texture_sites.h"

namespace {

// Unlike entry_expectation this does not check the kind, so callers must pass 1..10; kind 6, for
// example, reads row 5.
constexpr SiteExpectation entry_site(uint32_t kind) {
    const EntrySignature &row = entry_signatures[kind - 1];
    return {Expect::bytes, row.address, row.length, row.expected, 0, row.role};
}

// The length is 5 because a near relative call is one opcode byte and a 32-bit displacement. There
// are no expected bytes; the routine's address is given instead.
constexpr SiteExpectation call_site(uint32_t site, uint32_t routine, const char *role) {
    return {Expect::call, site, 5, nullptr, routine, role};
}

}  // namespace

// Taken from gate_kinds, so a change of the gate's order carries over here.
const SiteExpectation gate_sites[3] = {entry_site(gate_kinds[0]), entry_site(gate_kinds[1]),
                                       entry_site(gate_kinds[2])};

// Row 1 must stay the circle call, since clothing_circle_row names it by position.
const SiteExpectation clothing_call_sites[clothing_site_count] = {
    call_site(0x48D9C3, cloth_routine::ball_texture, "call of the ball texture routine"),
    call_site(0x48D9EB, cloth_routine::circle, "call of the circle routine"),
    call_site(0x48DA50, cloth_routine::paint_pass, "call of the paint pass"),
    call_site(0x48BD02, cloth_routine::line, "call of the line routine"),
    call_site(0x48BD50, cloth_routine::line, "call of the line routine"),
    call_site(0x48BD89, cloth_routine::line, "call of the line routine"),
    call_site(0x48BDC2, cloth_routine::line, "call of the line routine"),
    call_site(0x48BECA, cloth_routine::polygon, "call of the polygon routine"),
};

const SiteExpectation chair_entry_sites[3] = {entry_site(6), entry_site(7), entry_site(8)};

// The order must match the camera_*_row constants, which index this table.
const SiteExpectation camera_sites[camera_site_count] = {
    call_site(photo_make_site, photo_make_routine, "call of the routine making the camera's bitmap"),
    entry_site(9),
    {Expect::bytes, photo_selection_site, photo_selection_size, photo_selection_original.data(), 0,
     "photo subject selection loop"},
    {Expect::bytes, camera_sprite_site, camera_sprite_size, camera_sprite_original.data(), 0, "camera sprite call"},
};

const SiteExpectation outline_call_sites[outline_site_count] = {
    call_site(0x48C22A, outline_routine::plain, "call of the plain outline composite"),
    call_site(0x48C271, outline_routine::masked, "call of the masked outline composite"),
    call_site(0x48C319, outline_routine::plain, "call of the plain outline composite"),
    call_site(0x48C398, outline_routine::masked, "call of the masked outline composite"),
};

// Each count must match its table, as the pointer alone carries no length.
const SiteGroup site_groups[site_group_count] = {
    {"clothing", clothing_call_sites, clothing_site_count},
    {"high chair", chair_entry_sites, 3},
    {"outlines", outline_call_sites, outline_site_count},
    {"camera", camera_sites, camera_site_count},
    {"texture", texture_sites, texture_site_count},
};
