// The sites of the game build that the installation checks, as expectations about its
// bytes (site_checks.h), group by group: the build gate's three entries, then the optional
// groups in the order the installation runs them. Platform-free.
#pragma once
#include <cstdint>

#include "patching/site_checks.h"

struct SiteGroup {
    const char *name;
    const SiteExpectation *sites;
    uint32_t count;
};

// The entries of kinds 1, 5 and 2, in the order the build gate checks them.
extern const SiteExpectation gate_sites[3];

// The clothing group's eight call sites, rows 0..7. Row 1, the circle call, may also lead
// to the companion's verified circle handler.
constexpr uint32_t clothing_site_count = 8;
constexpr uint32_t clothing_circle_row = 1;
extern const SiteExpectation clothing_call_sites[clothing_site_count];

// The high chair's three detoured entries: kinds 6, 7 and 8.
extern const SiteExpectation chair_entry_sites[3];

// The camera group: the call of the routine making the camera's DIB and the camera draw
// routine's entry, checked before either is changed; then the subject selection loop and
// the camera sprite call, each replaced on its own.
constexpr uint32_t camera_site_count = 4;
constexpr uint32_t camera_dib_row = 0, camera_draw_row = 1, camera_selection_row = 2, camera_sprite_row = 3;
extern const SiteExpectation camera_sites[camera_site_count];

// The outline group's four call sites, rows 0..3.
constexpr uint32_t outline_site_count = 4;
extern const SiteExpectation outline_call_sites[outline_site_count];

// The groups the check tool reports, in installation order.
constexpr uint32_t site_group_count = 5;
extern const SiteGroup site_groups[site_group_count];
