/*
 * Defines the single shared render state, which starts zeroed as a global.
 */
#include "render/render_state.h"

RenderState render_state;
