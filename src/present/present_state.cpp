/*
 * Holds presentation state, zeroed at start: no pending copy, composition table unfilled.
 */
#include "present/present_state.h"

PresentState present_state;
