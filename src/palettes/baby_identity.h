// The adopted-save index: reads every save once at start-up, loads the palettes they name
// and fills the baby registry (identity_state). The name functions it shares with the
// baby draw hook are in baby_names.h.
#pragma once
#include "palettes/baby_names.h"

// The index pass. Runs once, while entry_state.filebuf is allocated.
void index_saves();
