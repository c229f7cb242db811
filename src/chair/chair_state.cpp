/*
 * Defines the one chair state that hooks and passes share.
 */
#include "chair/chair_state.h"

ChairState chair_state;
