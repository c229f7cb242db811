/*
 * Defines the one clothing state that the clothing code shares.
 */
#include "clothing/clothing_state.h"

ClothingState clothing_state;
