// The module's entry points: process attach and the four toy exports.
#pragma once
#include <windows.h>

void entry_attach(HINSTANCE instance);

extern "C" {
int GetLoadInfo();
int GetSprite();
int GetFilmstrip();
int GetDLLVersion();
}
