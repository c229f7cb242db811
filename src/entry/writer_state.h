// State of the file writer: the texts handed over by the game's thread and not yet in their
// files, the writer thread, and the counters. Kept apart from the entry's own globals,
// which a start-up sets from scratch, because the writer thread may outlive them.
#pragma once
#include <windows.h>
#include <cstdint>

#include "entry/report_text.h"
#include "entry/trace_log.h"

constexpr uint32_t trace_ring_capacity = 0x10000;   // trace text waiting to be appended
constexpr int32_t report_slot_count = 3;            // one being written, one waiting, one filled
constexpr int32_t no_slot = -1;

// One report handed over: the file it goes to and its whole text.
struct ReportSlot {
    char file[path_capacity];
    uint32_t length;
    char text[report_capacity];
};

struct WriterState {
    // 1 while texts go to the writer thread; 0 before it starts, after it stops or when it
    // could not start, and texts are then written by the thread that hands them over.
    uint32_t running;
    uint32_t stop;        // asks the writer thread to end
    uint32_t abandoned;   // the writer thread did not end when asked: no second one starts
    HANDLE thread;
    DWORD producer;       // the thread that started the writer: the one that hands texts over

    // Taken (0 to 1, atomically) by whichever thread writes waiting texts, so that one
    // thread at a time writes and trace text keeps its order.
    uint32_t claim;

    // The trace text handed over, in order: bytes [tail, head) of the ring (both counted
    // from the start and wrapping) wait. Only the game's thread moves head, only the holder
    // of the claim moves tail.
    char ring[trace_ring_capacity];
    uint32_t head;
    uint32_t tail;
    char chunk[trace_ring_capacity];   // the waiting trace text in one piece, for its write

    // Reports: `ready` is the newest one handed over and not taken, `writing` the one being
    // written (no_slot: none; both set when the writer starts). They change only under
    // `slots_lock`, a spin lock held for a few instructions, never during a write.
    uint32_t slots_lock;
    int32_t ready;
    int32_t writing;
    ReportSlot slot[report_slot_count];

    // The files the writer keeps open between its writes, for the trace and the log and for
    // their fallbacks beside the module (trace_log.h). Written only by the holder of the claim.
    KeptFile trace_files[2];
    KeptFile log_files[2];

    // A write that reached no file is tried again once something new was handed over.
    uint32_t handed;        // texts and reports handed over so far
    uint32_t trace_held;    // 1: the waiting trace text failed when `handed` was trace_hold
    uint32_t trace_hold;
    uint32_t report_held;   // 1: the waiting report failed when `handed` was report_hold
    uint32_t report_hold;

    uint32_t reports;          // reports handed over
    uint32_t reports_written;  // reports written to a file
    uint32_t log_failures;     // report writes that reached neither the log nor its fallback
    uint32_t trace_failures;   // trace writes that reached neither location
    uint32_t trace_dropped;    // trace texts lost: no room left and no place to write
};

extern WriterState writer_state;
