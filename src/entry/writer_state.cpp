/*
 * Holds the one writer state, zeroed at load: `running` starts 0.
 */
#include "entry/writer_state.h"

WriterState writer_state;
