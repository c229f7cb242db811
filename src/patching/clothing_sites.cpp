#include "patching/clothing_sites.h"

#include "clothing/clothing_hooks.h"
#include "clothing/clothing_state.h"
#include "clothing/plus_circle.h"
#include "entry/report_text.h"
#include "entry/trace_log.h"
#include "patching/patch_state.h"

CallSitePatch cloth_patches[cloth_site_count];

namespace {

struct ClothSite {
    uint32_t site;
    uint32_t expected;
    const void *handler;
};

const ClothSite cloth_sites[cloth_site_count] = {
    {0x48D9C3, cloth_routine::ball_texture, reinterpret_cast<const void *>(&cloth_texture)},
    {0x48D9EB, cloth_routine::circle, cloth_circle},
    {0x48DA50, cloth_routine::paint_pass, reinterpret_cast<const void *>(&cloth_paint)},
    {0x48BD02, cloth_routine::line, reinterpret_cast<const void *>(&cloth_line)},
    {0x48BD50, cloth_routine::line, reinterpret_cast<const void *>(&cloth_line)},
    {0x48BD89, cloth_routine::line, reinterpret_cast<const void *>(&cloth_line)},
    {0x48BDC2, cloth_routine::line, reinterpret_cast<const void *>(&cloth_line)},
    {0x48BECA, cloth_routine::polygon, reinterpret_cast<const void *>(&cloth_polygon)},
};

void group_failed() {
    clothing_state.plus_circle = 0;
    patch_state.clothes_ready = 0;
}

}  // namespace

void install_clothing_sites() {
    clothing_state.plus_circle = 0;
    for (uint32_t k = 0; k < cloth_site_count; ++k) {
        CallSitePatch &row = cloth_patches[k];
        row = {cloth_sites[k].site, cloth_sites[k].expected,
               uint32_t(uintptr_t(cloth_sites[k].handler)), {}};
        uint32_t destination = 0;
        const int call = read_call_site(&row, &destination);
        if (call && (destination == row.expected ||
                     (k == cloth_circle_row && plus_circle_match(destination))))
            continue;
        patch_state.cloth_conflict_site = row.site;
        patch_state.cloth_conflict_target = destination;
        group_failed();
        return;
    }
    if (!rewrite_call_sites(cloth_patches, cloth_site_count)) {
        group_failed();
        return;
    }
    patch_state.clothes_ready = 1;
}

void trace_clothing_sites() {
    startup(patch_state.clothes_ready
                ? "Native clothing call sites installed\r\n"
                : "Clothing call sites unavailable; baseline renderer retained\r\n",
            0);
    if (clothing_state.plus_circle != 0)
        startup("Verified Wigglings+ clothing circle handler chained (native frame preserved)\r\n",
                0);
    if (patch_state.cloth_conflict_site != 0) {
        log_reset();
        loghex("Clothing conflict site: ", patch_state.cloth_conflict_site);
        loghex("Clothing conflict target: ", patch_state.cloth_conflict_target);
        startup(report.msg, 0);
    }
}
