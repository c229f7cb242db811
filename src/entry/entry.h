// The module's entry points: process attach and the four toy exports.
#pragma once
#include <windows.h>

void entry_attach(HINSTANCE instance);
// Process detach: removes what must not outlive the module (its fault handler).
void entry_detach();

extern "C" {
int GetLoadInfo();
int GetSprite();
int GetFilmstrip();
int GetDLLVersion();
}
