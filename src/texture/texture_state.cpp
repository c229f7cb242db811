/*
 * Defines the import's one shared set of counters, starting at zero.
 */
#include "texture/texture_state.h"

TextureState texture_state;
