// The high-chair group of the optional patch groups: detours on the game's key-colour copy
// loop, plain copy loop and filmstrip routine, installed all three or none.
#pragma once

// Sets up and installs the three detours in that order, each trampoline becoming the way
// into the game's routine; when one cannot be installed, those before it are removed.
// Sets chair_installed when all three are in place.
void install_chair_detours();

// The group's line in the start-up trace.
void trace_chair_detours();
