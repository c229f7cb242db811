// In-process tests of the trace and log writers, path limits and the report frame.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "chair/chair_state.h"
#include "clothing/clothing_state.h"
#include "entry/entry_state.h"
#include "entry/file_writer.h"
#include "entry/report_text.h"
#include "entry/trace_log.h"
#include "entry/writer_state.h"
#include "harness.h"
#include "test_files.h"
#include "outline/outline_state.h"
#include "palettes/identity_state.h"
#include "palettes/palette_table.h"
#include "palettes/toy_state.h"
#include "patching/patch_state.h"
#include "photo/photo_state.h"
#include "present/present_state.h"
#include "render/render_state.h"
#include "texture/texture_state.h"
#include "os/os_layer.h"

namespace {

// Each case points a path in the shared global state at a file under temp_dir, calls a writer,
// reads the file back and compares the bytes. Short trace pieces go through startup, startup_name
// and startup_line to the trace path or its fallback. flushlog builds the whole report from the
// state structs and writes it to entry_state.logpath. Because that state outlives a case, the
// cases that fill tables or set trace paths clear them again at their end. main must create
// temp_dir before the cases run.
std::string temp_dir;

std::string fixture(const char *name) { return read_file(std::string(CW_TEST_DATA) + "/" + name); }

// Returns what follows the first marker. A missing marker gives a text that no expected section
// starts with, so the caller's check fails instead of using npos as an offset.
std::string after(const std::string &text, const std::string &marker) {
    size_t at = text.find(marker);
    return at == std::string::npos ? "<no marker>" : text.substr(at + marker.size());
}

// Copies without a length check, so the file name and its NUL must fit in logpath; the longest
// used here has 767 characters.
void set_log(const std::string &file) {
    std::strcpy(entry_state.logpath, file.c_str());
}

TEST_CASE(path_accepts_767_characters_and_refuses_768) {
    std::string root(700, 'r');
    std::strcpy(entry_state.root, root.c_str());
    char out[path_capacity] = "untouched";
    // 700 characters of root plus 67 of name make 767; with the NUL that is 768 bytes. One more
    // character is refused, and the output keeps its old text.
    CHECK_EQ(path(out, std::string(67, 'a').c_str()), 1);
    CHECK_EQ(std::strlen(out), 767u);
    std::strcpy(out, "untouched");
    CHECK_EQ(path(out, std::string(68, 'a').c_str()), 0);
    CHECK_STR(out, "untouched");
    entry_state.root[0] = '\0';
}

TEST_CASE(sibling_joins_the_module_folder_within_767_characters) {
    char full[path_capacity];
    DWORD length = GetModuleFileNameA(nullptr, full, path_capacity);
    std::string folder(full, length);
    // The + 1 keeps the separator, so a file name can be appended directly.
    folder.resize(folder.find_last_of("\\/") + 1);
    char out[path_capacity];
    CHECK_EQ(sibling(nullptr, out, "x.txt"), 1);
    CHECK_STR(out, (folder + "x.txt").c_str());
    // For a folder of 40 characters this is a name of 727, giving exactly 767 in all; too_long
    // below is one character more.
    std::string fits(767 - folder.size(), 'n');
    CHECK_EQ(sibling(nullptr, out, fits.c_str()), 1);
    CHECK_EQ(std::strlen(out), 767u);
    std::string too_long(768 - folder.size(), 'n');
    CHECK_EQ(sibling(nullptr, out, too_long.c_str()), 0);
    // Unlike path, a refused sibling empties the output, which still held the 767-character result
    // of the call before.
    CHECK_STR(out, "");
}

TEST_CASE(write_text_creates_truncates_and_appends) {
    std::string file = temp_dir + "\\write.txt";
    // The length is passed separately and counts CR and LF: "first" is 5 characters, so 7 bytes
    // are written and no NUL.
    CHECK_EQ(write_text(file.c_str(), "first\r\n", 7, write_create), 1);
    CHECK_EQ(write_text(file.c_str(), "second\r\n", 8, write_append), 1);
    CHECK_STR(read_file(file).c_str(), "first\r\nsecond\r\n");
    CHECK_EQ(write_text(file.c_str(), "new", 3, write_create), 1);
    CHECK_STR(read_file(file).c_str(), "new");
    CHECK_EQ(write_text("", "x", 1, write_create), 0);
    std::string folder = temp_dir + "\\a_folder";
    CreateDirectoryA(folder.c_str(), nullptr);
    // A folder cannot be opened as a file for writing, which gives a failure that does not depend
    // on access rights.
    CHECK_EQ(write_text(folder.c_str(), "x", 1, write_create), 0);
    CHECK_EQ(write_text(folder.c_str(), "x", 1, write_append), 0);
}

// The trace and the log reach files whose paths have 767 characters.
TEST_CASE(trace_and_log_reach_files_of_767_characters) {
    // The log's name has 17 characters, so the folder with its separator takes 750. The trace's
    // name has 25, which gives 775, and the cut to 767 drops its last 8 characters.
    const std::string folder = make_long_folder(temp_dir, 767 - std::strlen("Chromaweavers.log"));
    const std::string trace = folder + "Chromaweavers_startup.txt";   // 775: cut to 767
    const std::string trace767 = trace.substr(0, 767);
    const std::string log = folder + "Chromaweavers.log";
    CHECK_EQ(log.size(), 767u);
    std::strcpy(trace_log_state.startup_path, trace767.c_str());
    trace_log_state.fallback_path[0] = '\0';
    // A second argument of 1 starts the file afresh; 0 adds to what is there.
    startup("one\r\n", 1);
    startup("two\r\n", 0);
    CHECK_STR(read_file(trace767), "one\r\ntwo\r\n");
    set_log(log);
    flushlog("Long path");
    CHECK(read_file(log).rfind("Chromaweavers v2\r\nLong path\r\n", 0) == 0);
    trace_log_state.startup_path[0] = '\0';
    entry_state.logpath[0] = '\0';
}

// A file name holding CR LF (possible under Wine) stays within its trace line.
TEST_CASE(trace_names_cannot_break_their_line) {
    const std::string file = temp_dir + "\\names.txt";
    std::strcpy(trace_log_state.startup_path, file.c_str());
    startup("Save read failed: ", 1);
    // CR and LF each become one question mark, so two characters stay two. startup itself writes
    // its text as given, which is how the real line end gets in.
    startup_name("cr\r\nlf.baby");
    startup("\r\n", 0);
    startup("Custom toy: ", 0);
    // Backslashes and bytes above 0x7F must pass unchanged, or a path with non-ASCII folders would
    // be unreadable in the trace.
    startup_name("C:\\Spiele\\\xE6\x97\xA5\\Resource\\Toyz\\Ball.toy");
    startup("\r\n", 0);
    CHECK_STR(read_file(file), "Save read failed: cr??lf.baby\r\n"
                               "Custom toy: C:\\Spiele\\\xE6\x97\xA5\\Resource\\Toyz\\Ball.toy\r\n");
    trace_log_state.startup_path[0] = '\0';
}

// A name the game keeps in its ANSI code page reaches the trace in UTF-8, whole or in the
// pieces of a name longer than the line buffer; UTF-8 names and marked bytes stay as they are.
TEST_CASE(trace_names_in_the_ansi_code_page_come_out_in_utf8) {
    const std::string file = temp_dir + "\\ansi.txt";
    std::strcpy(trace_log_state.startup_path, file.c_str());
    startup("", 1);
    const std::string ansi = "Caf\xE9 \xC0 la cr\xE8me.clo";   // code page 1252
    const std::string utf8 = GetACP() == 1252 ? "Caf\xC3\xA9 \xC3\x80 la cr\xC3\xA8me.clo" : ansi_as_utf8(ansi);
    startup("Custom garment: ", 0);
    startup_name(ansi.c_str());
    startup("\r\n", 0);
    startup_line("Garment palette failed: ", ansi.c_str(), " => ", "Sunflower");
    // 760 bytes, 820 in UTF-8: more than one piece of startup_name.
    std::string long_ansi = std::string(700, 'n'), long_utf8 = long_ansi;
    for (int i = 0; i < 60; ++i) long_ansi += "\xE9", long_utf8 += "\xC3\xA9";
    if (GetACP() != 1252) long_utf8 = ansi_as_utf8(long_ansi);
    startup("Custom toy: ", 0);
    startup_name(long_ansi.c_str());
    startup("\r\n", 0);
    startup_line("Save read failed: ", "\xE6\x97\xA5.baby");
    startup_line("Save read failed: ", "x\xED\xA0\x80y.baby");   // a lone surrogate: UTF-8 as listed
    CHECK_STR(read_file(file), "Custom garment: " + utf8 + "\r\nGarment palette failed: " + utf8 +
                                   " => Sunflower\r\nCustom toy: " + long_utf8 +
                                   "\r\nSave read failed: \xE6\x97\xA5.baby\r\n"
                                   "Save read failed: x???y.baby\r\n");
    trace_log_state.startup_path[0] = '\0';
}

// A trace line comes out the same whether it fits the line buffer (one write) or is
// written piece by piece (a name longer than that buffer).
TEST_CASE(trace_lines_hold_both_names_whole) {
    const std::string file = temp_dir + "\\lines.txt";
    std::strcpy(trace_log_state.startup_path, file.c_str());
    // Empty text with a 1 leaves an empty file. startup_line has no such argument and only
    // appends, so the file must be started first.
    startup("", 1);
    startup_line("Custom garment: ", "Sun\that.clo", " => ", "Sunflower");
    // 3500 letters, one control byte and ".toy" make 3505 characters. The control byte stands
    // behind the long run, so replacement must also work in the later pieces.
    const std::string long_name = std::string(3500, 'n') + "\x01.toy";
    startup_line("Custom toy: ", long_name.c_str(), " => ", "Orchid");
    // With one name the line ends right after it, without a separator.
    startup_line("Garment file not read: ", "Vest.clo");
    CHECK_STR(read_file(file), "Custom garment: Sun?hat.clo => Sunflower\r\n"
                               "Custom toy: " + std::string(3500, 'n') + "?.toy => Orchid\r\n"
                               "Garment file not read: Vest.clo\r\n");
    trace_log_state.startup_path[0] = '\0';
}

TEST_CASE(trace_falls_back_and_survives_when_nothing_is_writable) {
    std::string blocked = temp_dir + "\\blocked";
    CreateDirectoryA(blocked.c_str(), nullptr);
    std::string fallback = temp_dir + "\\fallback.txt";
    // A folder stands at the first path, so each write there fails and the text goes to the
    // fallback, in the same order and with the same start-or-append choice.
    std::strcpy(trace_log_state.startup_path, blocked.c_str());
    std::strcpy(trace_log_state.fallback_path, fallback.c_str());
    startup("one\r\n", 1);
    startup("two\r\n", 0);
    CHECK_STR(read_file(fallback).c_str(), "one\r\ntwo\r\n");
    std::strcpy(trace_log_state.fallback_path, blocked.c_str());
    startup("three\r\n", 0);   // neither place writable: nothing happens, no fault
    CHECK_STR(read_file(fallback).c_str(), "one\r\ntwo\r\n");
    trace_log_state.startup_path[0] = trace_log_state.fallback_path[0] = '\0';
}

// The expected text holds for untouched state, so a case that leaves a counter or table entry
// behind would break this one.
TEST_CASE(first_report_matches_the_expected_text_byte_for_byte) {
    std::string log = temp_dir + "\\first.log";
    set_log(log);
    flushlog("Startup; no hooks installed");
    std::string expected = fixture("first_report.txt");
    // read_file gives a short placeholder for a missing file. Without this size check, a missing
    // fixture and a missing log would compare as equal.
    CHECK(expected.size() > 4000);
    CHECK(read_file(log) == expected);
    CHECK_EQ(report.loglen, uint32_t(expected.size()));
}

TEST_CASE(detail_sections_stand_at_their_places) {
    chair_state.film_sites[0] = {0x62EA74, 3};
    chair_state.film_site_count = 1;
    render_state.unknown[0].object = 0x01234568;
    // Only the first 3 window bytes are to be printed, each as two hex digits and a space: 01 AB
    // 7A, where 7A is the letter z.
    render_state.unknown[0].length = 3;
    std::memcpy(render_state.unknown[0].window, "\x01\xABz", 3);
    render_state.unknown_count = 1;
    RegistryEntry *r = identity_state.registry;
    // The three rows take the three outcomes: a non-zero third value prints the palette name, zero
    // prints stock, and a fourth value of 1 prints ambiguous / stock even though a palette name is
    // present.
    r[0] = {"Poppy", "Blue Moon", 4, 0, 513};
    r[1] = {"Basil", "", 0, 0, 7};
    r[2] = {"Twin", "Rose", 0, 1, 65535};
    identity_state.registry_count = 3;
    std::strcpy(clothing_state.garment_cache[0].name, "hat.clo");
    clothing_state.garment_cache[0].kind = 2;
    std::strcpy(clothing_state.garment_cache[1].name, "sock.clo");
    clothing_state.garment_cache[1].kind = 1;
    clothing_state.garment_count = 2;
    std::strcpy(toy_state.toy_cache[0].path, "C:\\g\\Resource\\Toyz\\Ball.toy");
    toy_state.toy_cache[0].palette_id = 5;
    toy_state.toy_count = 1;

    std::string log = temp_dir + "\\details.log";
    set_log(log);
    flushlog("Detail check");
    std::string text = read_file(log);
    CHECK(text.rfind("Chromaweavers v2\r\nDetail check\r\nLast loaded palette: \r\n", 0) == 0);
    // rfind with position 0 can match only at the start, so each check ties the detail lines to
    // the row before them and to the row after them.
    CHECK(after(text, "Scoped foreground filmstrip calls: 0\r\n").rfind(
              "Scoped filmstrip return address: 0x0062EA74\r\nCall count: 3\r\n"
              "Verified chair opaque pixels: 0\r\n", 0) == 0);
    CHECK(after(text, "Nearby live name matches: 0\r\n").rfind(
              "Unmatched baby pointer: 0x01234568\r\nName window bytes: 01 AB 7A \r\n"
              "Baby: Poppy [save word 513] => Blue Moon\r\n"
              "Baby: Basil [save word 7] => stock\r\n"
              "Baby: Twin [save word 65535] => ambiguous / stock\r\n"
              "Flat records: 0\r\n", 0) == 0);
    CHECK(after(text, "Custom garment pixels: 0\r\n").rfind(
              "Garment: hat.clo => custom\r\nGarment: sock.clo => stock or unresolved\r\n"
              "Toy module matches: 0\r\n", 0) == 0);
    CHECK(after(text, "Toy palette failures: 0\r\n").rfind(
              "Toy: C:\\g\\Resource\\Toyz\\Ball.toy => custom\r\nClothing hooks installed: 0\r\n", 0) == 0);

    chair_state = {};
    render_state = {};
    identity_state = {};
    clothing_state = {};
    toy_state = {};
}

// Baby names from save headers and garment names, kept in the game's ANSI code page, reach
// the log in UTF-8 and in their printable form, so that the log stays UTF-8 text.
TEST_CASE(baby_and_garment_names_reach_the_log_in_utf8) {
    RegistryEntry *r = identity_state.registry;
    r[0] = {"Zo\xEB", "Rose", 1, 0, 3};
    r[1] = {"Line\r\nbreak", "", 0, 0, 4};
    identity_state.registry_count = 2;
    std::strcpy(clothing_state.garment_cache[0].name, "B\xE9ret.clo");
    clothing_state.garment_cache[0].kind = 2;
    clothing_state.garment_count = 1;
    const std::string log = temp_dir + "\\names.log";
    set_log(log);
    flushlog("Names");
    const std::string text = read_file(log);
    const bool cp1252 = GetACP() == 1252;
    const std::string zoe = cp1252 ? "Zo\xC3\xAB" : ansi_as_utf8("Zo\xEB");
    const std::string beret = cp1252 ? "B\xC3\xA9ret.clo" : ansi_as_utf8("B\xE9ret.clo");
    CHECK(text.find("\r\nBaby: " + zoe + " [save word 3] => Rose\r\n") != std::string::npos);
    CHECK(text.find("\r\nBaby: Line??break [save word 4] => stock\r\n") != std::string::npos);
    CHECK(text.find("\r\nGarment: " + beret + " => custom\r\n") != std::string::npos);
    CHECK(text.find("\xEB") == std::string::npos);
    identity_state = {};
    clothing_state = {};
}

// Every counter at its widest and every table full of its longest entries: all 177 rows
// and every detail line appear whole.
template <typename State>
void saturate(State &state) { std::memset(&state, 0xFF, sizeof state); }

// Filling with 0xFF also overwrites the table counts, so the report has to stop at the table
// capacities. Fields that must hold usable text, lengths or kinds are set again afterwards; the
// rest print as 4294967295 or 0xFFFFFFFF.
TEST_CASE(full_tables_give_every_row_and_detail_line_whole) {
    saturate(texture_state), saturate(photo_state), saturate(present_state), saturate(render_state);
    saturate(chair_state), saturate(outline_state), saturate(clothing_state), saturate(toy_state);
    saturate(identity_state), saturate(patch_state);
    const std::string name79(79, 'n'), palette79(79, 'p'), garment67(63, 'g'), path767(767, 't');
    std::strcpy(palette_state.palname, palette79.c_str());
    // The fill left an impossible length here; 96 bytes of FF print as 288 characters.
    for (uint32_t i = 0; i < unknown_capacity; ++i) render_state.unknown[i].length = 96;
    for (RegistryEntry &entry : identity_state.registry) {
        entry = {"", "", 1, 0, 65535};
        std::strcpy(entry.name, name79.c_str());
        std::strcpy(entry.palette_name, palette79.c_str());
    }
    for (GarmentEntry &garment : clothing_state.garment_cache) {
        std::strcpy(garment.name, (garment67 + ".clo").c_str());
        garment.kind = 2;
    }
    for (ToyEntry &toy : toy_state.toy_cache) {
        std::strcpy(toy.path, path767.c_str());
        toy.palette_id = 1;
    }
    const std::string status(127, 's');

    const std::string log = temp_dir + "\\full.log";
    set_log(log);
    flushlog(status.c_str());
    const std::string text = read_file(log);
    CHECK_EQ(uint32_t(text.size()), report.loglen);
    // A report that ends short of the buffer's limit was not cut off.
    CHECK(report.loglen < report_capacity - 1);
    CHECK(text.rfind("Chromaweavers v2\r\n" + status + "\r\nLast loaded palette: " + palette79 + "\r\n", 0) == 0);
    // 3 header lines, 177 rows, 16 film sites of two lines, 8 unmatched babies of two
    // lines, 512 babies, 512 garments, 128 toys.
    CHECK_EQ(occurrences(text, "\r\n"), size_t(3 + 177 + 32 + 16 + 512 + 512 + 128));
    CHECK_EQ(occurrences(text, "\r\nCall count: 4294967295\r\n"), size_t(film_site_capacity));
    std::string window;
    for (int i = 0; i < 96; ++i) window += "FF ";
    CHECK_EQ(occurrences(text, "\r\nName window bytes: " + window + "\r\n"), size_t(unknown_capacity));
    // Neighbouring baby lines share the CR LF between them, so the full count is reached only when
    // occurrences counts overlapping matches. The garment and toy checks rely on the same.
    CHECK_EQ(occurrences(text, "\r\nBaby: " + name79 + " [save word 65535] => " + palette79 + "\r\n"),
             size_t(registry_capacity));
    CHECK_EQ(occurrences(text, "\r\nGarment: " + garment67 + ".clo => custom\r\n"), size_t(garment_capacity));
    CHECK_EQ(occurrences(text, "\r\nToy: " + path767 + " => custom\r\n"), size_t(toy_capacity));
    CHECK(text.find("\r\nClothing hooks installed: 4294967295\r\n") != std::string::npos);
    const std::string last = "\r\nStage indexed bits: 0xFFFFFFFF\r\n";
    CHECK(text.size() >= last.size() && text.compare(text.size() - last.size(), last.size(), last) == 0);

    texture_state = {}, photo_state = {}, present_state = {}, render_state = {};
    chair_state = {}, outline_state = {}, clothing_state = {}, toy_state = {};
    identity_state = {}, patch_state = {};
    palette_state.palname[0] = '\0';
}

// The module's writes, recorded with the thread that made them. Writes of other threads
// than this one (the writer thread's) can be held at a gate, made to fail, or slowed.
struct Write {
    DWORD thread;
    std::string data;
};
struct WriteLog {
    CRITICAL_SECTION lock;
    std::vector<Write> writes;
    HANDLE gate;              // manual-reset event; while `hold`, other threads wait for it
    volatile LONG hold;
    volatile LONG held;       // writes waiting at the gate now
    volatile LONG fail_held;  // a held write fails when it is let through
    volatile LONG failing;    // writes of other threads fail
    volatile LONG slow_ms;    // writes of other threads take this long
} write_log;
DWORD test_thread;

BOOL WINAPI recorded_write(HANDLE file, LPCVOID data, DWORD length, LPDWORD written, LPOVERLAPPED o) {
    WriteLog &w = write_log;
    const bool other = GetCurrentThreadId() != test_thread;
    if (other && w.hold) {
        InterlockedIncrement(&w.held);
        WaitForSingleObject(w.gate, INFINITE);
        InterlockedDecrement(&w.held);
        if (w.fail_held) {
            *written = 0;
            return FALSE;
        }
    }
    if (other && w.slow_ms) Sleep(DWORD(w.slow_ms));
    if (other && w.failing) {
        *written = 0;
        return FALSE;
    }
    EnterCriticalSection(&w.lock);
    w.writes.push_back({GetCurrentThreadId(), std::string(static_cast<const char *>(data), length)});
    LeaveCriticalSection(&w.lock);
    return WriteFile(file, data, length, written, o);
}

std::vector<Write> writes_so_far() {
    EnterCriticalSection(&write_log.lock);
    std::vector<Write> copy = write_log.writes;
    LeaveCriticalSection(&write_log.lock);
    return copy;
}

template <typename Done>
bool wait_until(Done done) {
    for (int i = 0; i < 500; ++i) {
        if (done()) return true;
        Sleep(10);
    }
    return false;
}

bool is_report(const std::string &data) { return data.rfind("Chromaweavers v2\r\n", 0) == 0; }

// The statuses of the reports written, in order, and the trace texts, by any thread.
std::string reports_written(const std::vector<Write> &writes) {
    std::string s;
    for (const Write &w : writes)
        if (is_report(w.data)) s += status_line(w.data) + ";";
    return s;
}
std::vector<std::string> trace_written(const std::vector<Write> &writes) {
    std::vector<std::string> t;
    for (const Write &w : writes)
        if (!is_report(w.data)) t.push_back(w.data);
    return t;
}
int written_by_this_thread(const std::vector<Write> &writes) {
    int n = 0;
    for (const Write &w : writes) n += w.thread == test_thread;
    return n;
}

// No module's file name: the log has no place beside the module (the folder of the test
// programs, whose log other tests read), so a failed write reaches no other file.
DWORD WINAPI no_module_name(HMODULE module, LPWSTR out, DWORD size) {
    return module == nullptr ? GetModuleFileNameW(module, out, size) : 0;
}

// A trace and a log of their own and no fallbacks, the writes recorded, the writer thread
// started.
struct WriterFiles {
    std::string trace, log;
};
WriterFiles start_writer(const char *name) {
    WriterFiles f{temp_dir + "\\" + name + ".txt", temp_dir + "\\" + name + ".log"};
    std::strcpy(trace_log_state.startup_path, f.trace.c_str());
    trace_log_state.fallback_path[0] = '\0';
    set_log(f.log);
    startup("", 1);
    write_log.writes.clear();
    os.get_module_file_name = no_module_name;
    os.write_file = recorded_write;
    CHECK_EQ(writer_start(), 1);
    return f;
}

void end_writer() {
    writer_stop();
    CHECK(writer_state.thread == nullptr);
    CHECK_EQ(writer_state.running, 0u);
    os_reset();
    write_log.hold = 0;
    write_log.fail_held = 0;
    write_log.failing = 0;
    write_log.slow_ms = 0;
    ResetEvent(write_log.gate);
    trace_log_state.startup_path[0] = '\0';
    entry_state.logpath[0] = '\0';
}

// The writer thread writes every text; of the reports that wait while it is busy only the
// newest is written, and the trace lines that wait go out together, in order.
TEST_CASE(the_writer_thread_writes_in_order_and_only_the_newest_waiting_report) {
    const WriterFiles f = start_writer("writer");
    flushlog("R0");
    startup("one\r\n", 0);
    CHECK(wait_until([&] { return status_line(read_file(f.log)) == "R0" && read_file(f.trace) == "one\r\n"; }));
    write_log.hold = 1;
    flushlog("R1");
    CHECK(wait_until([] { return write_log.held == 1; }));   // the writer thread writes R1
    flushlog("R2");
    startup("two\r\n", 0);
    flushlog("R3");
    startup("three\r\n", 0);
    write_log.hold = 0;
    SetEvent(write_log.gate);
    CHECK(wait_until([&] { return status_line(read_file(f.log)) == "R3"; }));
    CHECK(wait_until([&] { return read_file(f.trace) == "one\r\ntwo\r\nthree\r\n"; }));
    const std::vector<Write> writes = writes_so_far();
    CHECK_STR(reports_written(writes), "R0;R1;R3;");
    CHECK(trace_written(writes) == std::vector<std::string>({"one\r\n", "two\r\nthree\r\n"}));
    CHECK_EQ(written_by_this_thread(writes), 0);
    CHECK_EQ(writer_state.reports - writer_state.reports_written, 1u);   // R2
    end_writer();
}

// At detach the waiting texts are written by the detaching thread, which waits for no other
// thread: here the writer thread is held inside a write it began, and then ended as the
// process's exit ends it.
TEST_CASE(detach_writes_what_waits_without_waiting_for_the_writer_thread) {
    const WriterFiles f = start_writer("detach");
    startup("one\r\n", 0);
    CHECK(wait_until([&] { return read_file(f.trace) == "one\r\n"; }));
    write_log.hold = 1;
    write_log.fail_held = 1;
    flushlog("D1");
    CHECK(wait_until([] { return write_log.held == 1; }));
    flushlog("D2");
    startup("two\r\n", 0);
    const DWORD start = GetTickCount();
    writer_detach();
    CHECK(GetTickCount() - start < 1000);
    CHECK_STR(status_line(read_file(f.log)), "D2");
    CHECK_STR(read_file(f.trace), "one\r\ntwo\r\n");
    CHECK_EQ(writer_state.running, 0u);
    CHECK(TerminateThread(writer_state.thread, 0));
    CHECK_EQ(WaitForSingleObject(writer_state.thread, 5000), DWORD(WAIT_OBJECT_0));
    write_log.hold = 0;
    write_log.held = 0;
    end_writer();
    CHECK_STR(status_line(read_file(f.log)), "D2");
    CHECK_STR(read_file(f.trace), "one\r\ntwo\r\n");
}

// A report or trace text that reaches no file is counted and tried again when something new
// is handed over (not at every look of the writer thread); the trace keeps its order.
TEST_CASE(failed_writes_are_counted_and_tried_again_at_the_next_hand_over) {
    const WriterFiles f = start_writer("failing");
    flushlog("F0");
    CHECK(wait_until([&] { return status_line(read_file(f.log)) == "F0"; }));
    const uint32_t log_failures = writer_state.log_failures, trace_failures = writer_state.trace_failures;
    write_log.failing = 1;
    flushlog("F1");
    startup("one\r\n", 0);
    CHECK(wait_until([&] {
        return writer_state.log_failures == log_failures + 1 && writer_state.trace_failures == trace_failures + 1;
    }));
    Sleep(10 * writer_period_ms);   // ten looks of the writer thread: no new attempt
    CHECK_EQ(writer_state.log_failures, log_failures + 1);
    CHECK_EQ(writer_state.trace_failures, trace_failures + 1);
    CHECK_STR(read_file(f.log), "");     // opened and emptied, but not written
    CHECK_STR(read_file(f.trace), "");
    write_log.failing = 0;
    startup("two\r\n", 0);
    CHECK(wait_until([&] { return read_file(f.trace) == "one\r\ntwo\r\n"; }));
    CHECK(wait_until([&] { return status_line(read_file(f.log)) == "F1"; }));
    CHECK_EQ(writer_state.log_failures, log_failures + 1);
    CHECK_EQ(writer_state.trace_failures, trace_failures + 1);
    end_writer();
}

// More trace text than the writer's buffer holds, while the writer thread is slow: the
// handing thread writes what waits itself to make room, and no line is lost or reordered.
TEST_CASE(trace_text_beyond_the_writer_buffer_keeps_its_order) {
    const WriterFiles f = start_writer("burst");
    write_log.slow_ms = 20;
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        const std::string line = "Burst line " + std::to_string(i) + " of a trace longer than the buffer\r\n";
        startup(line.c_str(), 0);
        expected += line;
    }
    CHECK(expected.size() > 2 * trace_ring_capacity);
    files_settle();
    CHECK(read_file(f.trace) == expected);
    CHECK(written_by_this_thread(writes_so_far()) > 0);
    CHECK_EQ(writer_state.trace_dropped, 0u);
    end_writer();
}

HANDLE WINAPI refuse_thread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD,
                            LPDWORD) {
    return nullptr;
}

// Without a writer thread (it could not be made) each text is written at once.
TEST_CASE(a_writer_thread_that_cannot_start_leaves_the_writes_to_the_caller) {
    const std::string trace = temp_dir + "\\nothread.txt", log = temp_dir + "\\nothread.log";
    std::strcpy(trace_log_state.startup_path, trace.c_str());
    set_log(log);
    os.create_thread = refuse_thread;
    CHECK_EQ(writer_start(), 0);
    CHECK_EQ(writer_state.running, 0u);
    startup("one\r\n", 0);
    flushlog("At once");
    CHECK_STR(read_file(trace), "one\r\n");
    CHECK_STR(status_line(read_file(log)), "At once");
    os_reset();
    trace_log_state.startup_path[0] = '\0';
    entry_state.logpath[0] = '\0';
}

}  // namespace

int main() {
    test_thread = GetCurrentThreadId();
    InitializeCriticalSection(&write_log.lock);
    write_log.gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    temp_dir = std::string(base) + "cw_entry_files_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(temp_dir.c_str(), nullptr);
    entry_state.module = GetModuleHandleA(nullptr);
    const int result = harness::run_all();
    remove_tree(temp_dir);
    return result;
}
