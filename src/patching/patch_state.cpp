#include "patching/patch_state.h"

PatchState patch_state;
DetourRecord hooks[3];
DetourRecord chair_hooks[3];
DetourRecord photo_draw_hook;
