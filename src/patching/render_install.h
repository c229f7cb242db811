// The second half of the start-up: recognise the game build, reserve the render planes,
// pin the module and install the stage draw, baby draw and screen copy detours, all or
// nothing; then the optional patch groups, and the hooks go live.
#pragma once

// Runs the installation once, on the game's main thread, inside the first GetLoadInfo.
// Returns 1 when the hooks are live (`active` set); 0 when it stopped, with whatever it had
// changed put back and the failure in the trace and the report.
int install_render_hooks();
