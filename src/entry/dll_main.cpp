// Library entry of Chromaweavers.toy.
#include "entry/entry.h"

// TRUE in any case: a module that stays passive beside a live copy still loads.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) entry_attach(instance);
    if (reason == DLL_PROCESS_DETACH) entry_detach();
    return TRUE;
}
