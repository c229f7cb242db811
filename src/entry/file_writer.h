// The file writer of the trace and the log. The game's thread formats every text where and
// when it always did and hands it over; while the writer runs, one thread of the module
// writes it, so that the game's thread opens no file while the game runs: trace text is
// appended in order, and of several reports waiting only the newest is written. The hand-
// over takes no system call: the writer thread looks for waiting texts every
// writer_period_ms (waking it through an event would cost the game's thread a round trip to
// the system, under Wine a call to its server). While it runs, the writer keeps the files
// it writes open from one write to the next: under Wine, a thread ended by the process's
// exit while it was being handed the file behind a newly opened handle leaves that file to
// the next thread that opens one, which then fails (the detach, which writes last). Before
// the writer starts, after it stops and when it cannot start, each text is written at once
// by the thread that hands it over, opening and closing its file.
#pragma once
#include <cstdint>

constexpr uint32_t writer_period_ms = 10;

// Starts the writer thread (never from DllMain: the thread could not run under the loader
// lock). The thread holds a reference to the module until it ends. 0 when it cannot start.
int writer_start();

// Writes whatever is waiting, then ends the writer thread and waits for its end; texts are
// then written at once again.
void writer_stop();

// Returns once everything handed over so far has been written (or has failed): the calling
// thread writes it itself, waiting only while the writer thread finishes a write it began.
void files_settle();

// Process detach and the module's unload: writes whatever is waiting on the detaching
// thread and waits for no other thread. At process exit the system has ended the writer
// thread already (perhaps in the middle of a write, which is made again); an unload
// cannot happen while it runs, since it holds a reference to the module.
void writer_detach();

// Hand-overs: trace text to be appended, and a whole report for `file` (the log, whose
// fallback beside the module is used when it cannot be written).
void hand_trace(const char *text, uint32_t length);
void hand_report(const char *file, const char *text, uint32_t length);
