/*
 * Holds the bridge's single shared state, zeroed before any code runs.
 */
#include "bridge/bridge_state.h"

BridgeState bridge_state;
