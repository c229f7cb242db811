// Globals of the module entry and the one-time start-up.
#pragma once
#include <windows.h>
#include <cstdint>
#include "entry/trace_log.h"

constexpr uint32_t filebuf_size = 0x100000;   // whole-file reads, 1 MiB at most

struct EntryState {
    HINSTANCE module;             // the module's own handle, from process attach
    uint32_t called;              // GetLoadInfo calls so far
    DWORD thread_id;              // thread of the first GetLoadInfo call
    char root[path_capacity];     // game folder with its trailing separator
    char logpath[path_capacity];  // root + "Chromaweavers.log"
    uint8_t *filebuf;             // transient whole-file buffer, null outside reads
    uint32_t other_copy;          // 1 when another copy of the module was found live
    HMODULE live_copy;            // that copy (it pins itself), or null
};

extern EntryState entry_state;
