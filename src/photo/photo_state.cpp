/*
 * Holds the photo state, zeroed at start: gate free, no photo composed.
 */
#include "photo/photo_state.h"

PhotoState photo_state;
ColumnSpan photo_columns[max_port_side];
