/*
 * Holds the single shared registry and its counters, zeroed at start.
 */
#include "palettes/identity_state.h"

IdentityState identity_state;
