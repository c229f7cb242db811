/*
 * Defines the one shared toy cache and its counters, zero-initialised and so empty at start.
 */
#include "palettes/toy_state.h"

ToyState toy_state;
