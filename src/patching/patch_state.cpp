#include "patching/patch_state.h"

PatchState patch_state;
DetourRecord hooks[3];
DetourRecord chair_hooks[3];
DetourRecord photo_draw_hook;
CallSitePatch photo_make_patch = {0x4F67D6, 0x47C946, 0, {}};
