// In-process start-up: the toy exports and the start-up failures that a stand-in game
// folder cannot produce (this program carries no stock palette resource).
#include <windows.h>

#include <cstring>
#include <string>

#include "entry/entry.h"
#include "entry/entry_state.h"
#include "entry/writer_state.h"
#include "harness.h"
#include "test_files.h"
#include "os/os_layer.h"

namespace {

// Both paths are set in main before any case runs, since fresh_module and the checks read them.
std::string trace_file;
std::string log_file;

// A fresh module as the game loads it: process attach, trace redirected to a temp file.
void fresh_module() {
    // Clearing the state first restarts the GetLoadInfo count at zero, so each case sees its own
    // first call.
    entry_state = {};
    entry_attach(GetModuleHandleA(nullptr));
    std::strcpy(trace_log_state.startup_path, trace_file.c_str());
    // This comes after the path is redirected, so the line lands in the temp file. The cases
    // compare the whole trace from "attach" on, so earlier text must not survive here.
    startup("attach\r\n", 1);
    DeleteFileA(log_file.c_str());
}

// Has VirtualAlloc's signature and fails as it does, with a null pointer.
LPVOID WINAPI refuse_alloc(LPVOID, SIZE_T, DWORD, DWORD) { return nullptr; }

TEST_CASE(exports_answer_before_and_after_startup) {
    fresh_module();
    CHECK_EQ(GetSprite(), 0);
    CHECK_EQ(GetFilmstrip(), 0);
    CHECK_EQ(uint32_t(GetDLLVersion()), 0x11000000u);
    CHECK_STR(read_file(trace_file).c_str(), "attach\r\nGetDLLVersion reached\r\n");
    GetLoadInfo();
    CHECK_EQ(GetSprite(), 0);
    CHECK_EQ(GetFilmstrip(), 0);
    CHECK_EQ(uint32_t(GetDLLVersion()), 0x11000000u);
    std::string trace = read_file(trace_file);
    // 23 is the length of the expected last line, 21 characters plus CR LF. Only the tail is
    // compared because GetLoadInfo adds its own lines in between; the size test keeps the
    // subtraction from wrapping.
    CHECK(trace.size() > 23 && trace.compare(trace.size() - 23, 23, "GetDLLVersion reached\r\n") == 0);
}

TEST_CASE(failed_buffer_allocation_stops_with_its_status) {
    fresh_module();
    os.virtual_alloc = refuse_alloc;
    GetLoadInfo();
    // Undone before the checks, so that no later case meets the refusing allocator.
    os_reset();
    CHECK_STR(read_file(trace_file).c_str(),
              "attach\r\nGetLoadInfo reached\r\nPalette file buffer allocation failed\r\n");
    CHECK_STR(status_line(read_file(log_file)).c_str(), "Palette file buffer allocation failed");
    CHECK_EQ(entry_state.thread_id, GetCurrentThreadId());
}

TEST_CASE(missing_stock_palette_releases_the_buffer_and_stops) {
    fresh_module();
    GetLoadInfo();
    CHECK_STR(read_file(trace_file).c_str(), "attach\r\nGetLoadInfo reached\r\nStock palette unavailable\r\n");
    CHECK_STR(status_line(read_file(log_file)).c_str(), "Stock palette unavailable");
    CHECK(entry_state.filebuf == nullptr);
    // The start-up's writer thread has ended: the module may be unloaded.
    CHECK_EQ(writer_state.running, 0u);
    CHECK(writer_state.thread == nullptr);
    CHECK(writer_state.reports >= 2);   // its reports went through the writer
}

TEST_CASE(later_getloadinfo_calls_only_count) {
    fresh_module();
    GetLoadInfo();
    std::string trace = read_file(trace_file);
    std::string log = read_file(log_file);
    // With the log gone, a repeated call that wrote a report would show up, as read_file gives
    // "<missing>" for an absent file.
    DeleteFileA(log_file.c_str());
    GetLoadInfo();
    GetLoadInfo();
    CHECK_EQ(entry_state.called, 3u);
    CHECK(read_file(trace_file) == trace);
    CHECK_STR(read_file(log_file).c_str(), "<missing>");
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    CHECK(log.rfind("Chromaweavers v2\r\n", 0) == 0);
}

TEST_CASE(game_folder_and_log_path_come_from_the_executable) {
    fresh_module();
    GetLoadInfo();
    char full[MAX_PATH];
    GetModuleFileNameA(nullptr, full, MAX_PATH);
    std::string folder(full);
    // The + 1 keeps the trailing separator: C:\game\a.exe becomes C:\game\, so the log name can be
    // appended directly.
    folder.resize(folder.find_last_of("\\/") + 1);
    CHECK_STR(entry_state.root, folder.c_str());
    CHECK_STR(entry_state.logpath, (folder + "Chromaweavers.log").c_str());
}

}  // namespace

int main() {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    // The process id keeps simultaneous runs from sharing a trace file.
    trace_file = std::string(base) + "cw_startup_trace_" + std::to_string(GetCurrentProcessId()) + ".txt";
    char full[MAX_PATH];
    GetModuleFileNameA(nullptr, full, MAX_PATH);
    log_file = full;
    log_file.resize(log_file.find_last_of("\\/") + 1);
    log_file += "Chromaweavers.log";
    int result = harness::run_all();
    DeleteFileA(trace_file.c_str());
    return result;
}
