#include "patching/patch_state.h"

PatchState patch_state;
