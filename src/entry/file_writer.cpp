#include "entry/file_writer.h"

#include <windows.h>

#include <cstring>

#include "entry/trace_log.h"
#include "entry/writer_state.h"
#include "os/os_layer.h"

namespace {

constexpr DWORD stop_wait_ms = 5000;   // the writer thread ends within one period and a write

uint32_t load(const uint32_t &word) { return __atomic_load_n(&word, __ATOMIC_SEQ_CST); }
void store(uint32_t &word, uint32_t value) { __atomic_store_n(&word, value, __ATOMIC_SEQ_CST); }

bool try_take(uint32_t &flag) {
    uint32_t free = 0;
    return __atomic_compare_exchange_n(&flag, &free, 1, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

// Waits for a flag that its holder keeps for a few instructions or one write.
void take(uint32_t &flag) {
    for (uint32_t tries = 0; !try_take(flag); ++tries) Sleep(tries < 64 ? 0 : 1);
}

void give_back(uint32_t &flag) { store(flag, 0); }

// The trace text waiting in the ring, appended. The claim is held.
void write_waiting_trace(bool retry) {
    WriterState &w = writer_state;
    const uint32_t handed = load(w.handed);
    const uint32_t head = load(w.head), tail = w.tail;
    if (head == tail || (w.trace_held && w.trace_hold == handed && !retry)) return;
    const uint32_t length = head - tail;
    const uint32_t at = tail % trace_ring_capacity;
    const uint32_t first = length < trace_ring_capacity - at ? length : trace_ring_capacity - at;
    std::memcpy(w.chunk, w.ring + at, first);
    std::memcpy(w.chunk + first, w.ring, length - first);
    if (trace_write(w.chunk, length, write_append, w.trace_files)) {
        store(w.tail, head);
        w.trace_held = 0;
        return;
    }
    ++w.trace_failures;
    w.trace_held = 1;
    w.trace_hold = handed;
}

// The newest report waiting, written. The claim is held.
void write_waiting_report(bool retry) {
    WriterState &w = writer_state;
    const uint32_t handed = load(w.handed);
    if (w.report_held && w.report_hold == handed && !retry) return;
    take(w.slots_lock);
    const int32_t s = w.ready;
    // `writing` first: whatever moment the writer thread may be stopped at, the report
    // stays findable for the detach.
    if (s != no_slot) w.writing = s;
    w.ready = no_slot;
    give_back(w.slots_lock);
    if (s == no_slot) return;
    const ReportSlot &slot = w.slot[s];
    const int written = log_write(slot.file, slot.text, slot.length, w.log_files);
    take(w.slots_lock);
    if (!written && w.ready == no_slot) w.ready = s;   // kept for a later attempt
    w.writing = no_slot;
    give_back(w.slots_lock);
    if (written) {
        ++w.reports_written;
        w.report_held = 0;
        return;
    }
    ++w.log_failures;
    w.report_held = 1;
    w.report_hold = handed;
}

// Everything waiting, by the holder of the claim. With `retry`, a text whose last write
// failed is tried again even if nothing new was handed over since.
void write_waiting(bool retry) {
    write_waiting_report(retry);
    write_waiting_trace(retry);
}

DWORD WINAPI writer_main(LPVOID module) {
    WriterState &w = writer_state;
    while (!load(w.stop)) {
        Sleep(writer_period_ms);
        if (!try_take(w.claim)) continue;   // the game's thread writes for itself just now
        write_waiting(false);
        give_back(w.claim);
    }
    FreeLibraryAndExitThread(static_cast<HMODULE>(module), 0);
}

// Room for `length` more bytes in the ring, made by writing what waits; 0 when what waits
// cannot be written.
int make_room(uint32_t length) {
    WriterState &w = writer_state;
    while (trace_ring_capacity - (w.head - load(w.tail)) < length) {
        take(w.claim);
        write_waiting(true);
        const int written = load(w.tail) == w.head;
        give_back(w.claim);
        if (!written) return 0;
    }
    return 1;
}

void count_handed() { __atomic_add_fetch(&writer_state.handed, 1, __ATOMIC_SEQ_CST); }

// Texts come from one thread, the game's; one from another thread is written by that thread,
// after what waits, so that no text overtakes another.
bool from_producer() { return GetCurrentThreadId() == writer_state.producer; }

void write_beside(const char *file, const char *text, uint32_t length, bool report) {
    WriterState &w = writer_state;
    take(w.claim);
    write_waiting(true);
    if (report) log_write(file, text, length, w.log_files);
    else if (load(w.tail) != w.head || !trace_write(text, length, write_append, w.trace_files))
        ++w.trace_dropped;
    give_back(w.claim);
}

}  // namespace

int writer_start() {
    WriterState &w = writer_state;
    if (w.running) return 1;
    if (w.abandoned || w.thread != nullptr) return 0;
    // The thread's own reference: the module stays loaded until the thread has ended.
    HMODULE module = nullptr;
    if (!os.get_module_handle_ex(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                 reinterpret_cast<LPCSTR>(&writer_main), &module))
        return 0;
    w.ready = no_slot;
    w.writing = no_slot;
    w.head = w.tail = 0;
    w.trace_held = w.report_held = 0;
    store(w.stop, 0);
    store(w.claim, 0);
    w.producer = GetCurrentThreadId();
    w.thread = os.create_thread(nullptr, 0, writer_main, module, 0, nullptr);
    if (w.thread == nullptr) {
        FreeLibrary(module);
        return 0;
    }
    store(w.running, 1);
    return 1;
}

void writer_stop() {
    WriterState &w = writer_state;
    if (w.running) {
        take(w.claim);
        write_waiting(true);
        if (load(w.tail) != w.head) ++w.trace_dropped;   // no place took it
        // From here texts are written at once; the writer thread finds nothing waiting.
        store(w.running, 0);
        for (KeptFile &kept : w.trace_files) close_kept(kept);
        for (KeptFile &kept : w.log_files) close_kept(kept);
        give_back(w.claim);
    }
    if (w.thread == nullptr || w.abandoned) return;
    store(w.stop, 1);
    if (os.wait_for_single_object(w.thread, stop_wait_ms) != WAIT_OBJECT_0) {
        w.abandoned = 1;   // it still holds its reference, so it can end whenever it does
        return;
    }
    CloseHandle(w.thread);
    w.thread = nullptr;
    // Kept files of a writer ended without a stop (a detach came first) go with it.
    for (KeptFile &kept : w.trace_files) close_kept(kept);
    for (KeptFile &kept : w.log_files) close_kept(kept);
}

void files_settle() {
    WriterState &w = writer_state;
    if (!load(w.running)) return;
    take(w.claim);
    write_waiting(false);
    give_back(w.claim);
}

void writer_detach() {
    WriterState &w = writer_state;
    if (!w.running) return;
    // No other thread runs the writer's code now: its claim and lock are not waited for.
    const int32_t s = w.ready != no_slot ? w.ready : w.writing;
    if (s != no_slot) log_write(w.slot[s].file, w.slot[s].text, w.slot[s].length, w.log_files);
    w.ready = w.writing = no_slot;
    w.trace_held = 0;
    write_waiting_trace(true);
    store(w.running, 0);
}

void hand_trace(const char *text, uint32_t length) {
    WriterState &w = writer_state;
    if (!load(w.running)) {
        trace_write(text, length, write_append);
        return;
    }
    if (length > trace_ring_capacity || !from_producer()) {
        // Longer than the ring, or from another thread: written here, after what waits.
        write_beside(nullptr, text, length, false);
        count_handed();
        return;
    }
    if (!make_room(length)) {
        ++w.trace_dropped;
        count_handed();
        return;
    }
    const uint32_t at = w.head % trace_ring_capacity;
    const uint32_t first = length < trace_ring_capacity - at ? length : trace_ring_capacity - at;
    std::memcpy(w.ring + at, text, first);
    std::memcpy(w.ring, text + first, length - first);
    store(w.head, w.head + length);
    count_handed();
}

void hand_report(const char *file, const char *text, uint32_t length) {
    WriterState &w = writer_state;
    if (!load(w.running)) {
        log_write(file, text, length);
        return;
    }
    if (!from_producer()) {
        write_beside(file, text, length, true);
        count_handed();
        return;
    }
    // Only this thread fills slots, so the slot found free stays free until it is handed over.
    take(w.slots_lock);
    int32_t s = 0;
    while (s == w.ready || s == w.writing) ++s;
    give_back(w.slots_lock);
    ReportSlot &slot = w.slot[s];
    std::strncpy(slot.file, file, path_capacity - 1);
    slot.file[path_capacity - 1] = '\0';
    const uint32_t n = length < report_capacity ? length : report_capacity;
    std::memcpy(slot.text, text, n);
    slot.length = n;
    take(w.slots_lock);
    w.ready = s;   // a report waiting until now is left unwritten: this one replaces it
    give_back(w.slots_lock);
    ++w.reports;
    count_handed();
}
