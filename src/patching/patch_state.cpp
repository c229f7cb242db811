/*
 * Defines the shared installation records, which start zeroed except for the first two values of
 * photo_make_patch.
 */
#include "patching/patch_state.h"

#include "patching/camera_group.h"

PatchState patch_state;
DetourRecord hooks[3];
DetourRecord chair_hooks[3];
DetourRecord photo_draw_hook;
CallSitePatch photo_make_patch = {photo_make_site, photo_make_routine, 0, {}};
