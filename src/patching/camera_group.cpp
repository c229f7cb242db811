/*
 * Installs the camera patches in steps whose failures weigh differently. The draw detour and the
 * DIB call go in first as a pair, and without them nothing else is tried and photo_installed stays
 * 0. The selection bytes and the sprite call are then replaced independently, each with its own
 * flag, so photo_installed can be 1 while either flag is 0.
 */
#include "patching/camera_group.h"

#include "entry/trace_log.h"
#include "patching/call_sites.h"
#include "patching/code_patch_win32.h"
#include "patching/detour_bytes.h"
#include "patching/group_sites.h"
#include "patching/native_detour_win32.h"
#include "patching/patch_state.h"
#include "photo/camera_hook.h"

namespace {

constexpr uint32_t camera_draw_kind = 9;

uint32_t address_of(const void *pointer) { return uint32_t(uintptr_t(pointer)); }

// The camera detour and the DIB call, both or neither.
int install_camera_draw() {
    CallSitePatch &site = photo_make_patch;
    SiteFinding found;
    // Checked before the detour is set up, so a mismatch returns with no game code changed. It
    // also fills site.saved, which the rollback needs.
    if (!check_call_site(site, camera_sites[camera_dib_row],
                         reinterpret_cast<const void *>(&photo_make), found))
        return 0;
    if (!wg15_setup_detour(&photo_draw_hook, camera_draw_kind,
                           reinterpret_cast<const void *>(&photo_draw)) ||
        !wg15_install_detour(&photo_draw_hook))
        return 0;
    orig_photo_draw = reinterpret_cast<CameraRoutine>(photo_draw_hook.trampoline);
    // A failed write puts the saved bytes back (they may be written before the flush fails).
    if (!rewrite_call_sites(&site, 1)) {
        // The detour is already in place here, so it has to come out again to keep the pair both
        // or neither.
        wg15_remove_detour(&photo_draw_hook);
        return 0;
    }
    return 1;
}

}  // namespace

void install_camera_group() {
    PatchState &p = patch_state;
    p.photo_installed = 0;
    p.photo_selection_hook = 0;
    p.photo_toy_hook = 0;
    if (!install_camera_draw()) {
        startup("Native photo hooks unavailable\r\n", 0);
        return;
    }

    const SiteExpectation &selection = camera_sites[camera_selection_row];
    p.photo_selection_hook = uint32_t(
        code_block_replace(selection.address, selection.bytes, photo_selection_fixed.data(), selection.length));
    startup(p.photo_selection_hook ? "Native photo selection count fix installed\r\n"
                                   : "Native photo selection bytes differ; original retained\r\n",
            0);

    const SiteExpectation &sprite = camera_sites[camera_sprite_row];
    uint8_t wrapper[camera_sprite_size];
    // The call fills bytes 0 to 4 and the nop byte 5. The displacement is computed from
    // sprite.address, where the bytes will run, not from this local buffer.
    build_branch(wrapper, op_call, sprite.address, address_of(reinterpret_cast<const void *>(&photo_sprite)));
    wrapper[branch_size] = op_nop;
    p.photo_toy_hook = uint32_t(code_block_replace(sprite.address, sprite.bytes, wrapper, sprite.length));
    startup(p.photo_toy_hook ? "Camera sprite call wrapper installed\r\n"
                             : "Camera sprite call differs; toy photo capture unavailable\r\n",
            0);

    p.photo_installed = 1;
    startup("Native photo hooks installed (direct RGB camera return)\r\n", 0);
}
