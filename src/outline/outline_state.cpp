/*
 * Defines the single outline state, zero at start, with no planes allocated.
 */
#include "outline/outline_state.h"

OutlineState outline_state;
