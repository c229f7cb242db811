#include "photo/photo_state.h"

PhotoState photo_state;
