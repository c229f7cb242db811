// In-process tests of the file readers: whole-file reads into the transient buffer, and
// palette bitmaps with the trace line each outcome appends.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../tools/bmp_writer.h"
#include "entry/entry_state.h"
#include "entry/trace_log.h"
#include "harness.h"
#include "test_files.h"
#include "palettes/palette_table.h"

namespace {

// Both strings stay empty until main fills them, before harness::run_all. The tests build their
// paths from them, so nothing may call temp during static initialisation.
std::string temp_dir;
std::string trace_file;

constexpr uint32_t mib = 0x100000;
// Marks palette entries that were never written. colour() yields at most 0xFFFFFF, so an entry
// taken from a file cannot equal it.
constexpr uint32_t untouched = 0xDEADBEEF;

std::string temp(const char *name) { return temp_dir + "\\" + name; }

// True when nobody holds the file open: an exclusive open succeeds.
bool closed_by_everyone(const std::string &name) {
    // Share mode 0 conflicts with any handle still open for reading or writing, so a handle leaked
    // by a reader makes this open fail. A missing file also gives false, so the file must exist.
    HANDLE h = CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

std::vector<uint8_t> pattern(uint32_t size) {
    std::vector<uint8_t> data(size);
    // i * 7 alone repeats every 256 bytes, so the page number is added to expose a block read from
    // the wrong 4 KiB page: byte 0 is 0, while byte 4096 is 28672 + 1, which is 1 in its low byte.
    for (uint32_t i = 0; i < size; ++i) data[i] = uint8_t(i * 7 + (i >> 12));
    return data;
}

// The step is odd, so different indices give different 24-bit values: colour(0) is 0x204060 and
// colour(1) is 0x234567. The mask keeps the top byte clear once the sum overflows 24 bits.
uint32_t colour(uint32_t i) { return (0x204060u + i * 0x030507u) & 0xFFFFFFu; }

std::vector<uint8_t> bitmap(uint32_t count, const bmp_writer::Options &o) {
    std::vector<uint32_t> table(count);
    for (uint32_t i = 0; i < count; ++i) table[i] = colour(i);
    return bmp_writer::make_bmp(table.data(), count, o);
}

std::vector<uint8_t> cut(std::vector<uint8_t> data, size_t size) {
    data.resize(size);
    return data;
}

void set_stock() {
    // For the same index this differs from colour(i), so a check can tell a stock entry from a
    // file entry: stock 16 is 0x00800010, while colour(16) is 0x5090D0.
    for (uint32_t i = 0; i < 256; ++i) palette_state.stock[i] = 0x00800000u | i;
    // Must follow the loop, which would overwrite it.
    palette_state.stock[key_index] = key_colour;
}

// Runs load with a fresh buffer, as its callers do. The buffer has room beyond 1 MiB so
// that a read past the limit would succeed and show, rather than fault.
constexpr uint32_t slack = 0x10000;

// Returns what load returned and copies that many bytes to content if given. The buffer lives only
// for this call, so a caller needing the bytes must pass content.
uint32_t load_fresh(const std::string &name, std::vector<uint8_t> *content) {
    entry_state.filebuf = static_cast<uint8_t *>(VirtualAlloc(
        nullptr, filebuf_size + slack, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    // Differs from 0, which the tests expect for a refusal, so a failed allocation cannot pass for
    // one.
    if (!entry_state.filebuf) return 0xFFFFFFFFu;
    // VirtualAlloc hands out zeroed pages. Without the marker, stray zero bytes written past
    // filebuf_size would go unnoticed.
    std::memset(entry_state.filebuf, 0xEE, filebuf_size + slack);
    const uint32_t n = load(name.c_str());
    bool beyond_untouched = true;
    for (uint32_t i = filebuf_size; i < filebuf_size + slack; ++i)
        beyond_untouched = beyond_untouched && entry_state.filebuf[i] == 0xEE;
    // Checked once after the loop, so an overrun counts as one failure and not as up to 65,536.
    CHECK(beyond_untouched);
    if (content) content->assign(entry_state.filebuf, entry_state.filebuf + n);
    VirtualFree(entry_state.filebuf, 0, MEM_RELEASE);
    entry_state.filebuf = nullptr;
    return n;
}

TEST_CASE(load_reads_whole_files_up_to_one_mebibyte) {
    struct Row { const char *name; uint32_t size; uint32_t expected; };
    // The two sizes around the limit pin it down: 1,048,576 bytes are read in full and 1,048,577
    // give 0. An empty file also gives 0, so the result alone does not tell the two apart.
    const Row rows[] = {
        {"one_byte.bin", 1, 1},
        {"small.bin", 4099, 4099},
        {"exactly_1mib.bin", mib, mib},
        {"1mib_plus_1.bin", mib + 1, 0},
        {"empty.bin", 0, 0},
    };
    for (const Row &r : rows) {
        // The checks do not say which row they ran for. Comparing the failure count before and
        // after lets the loop name the row that failed.
        const int before = harness::current_failures;
        const std::string file = temp(r.name);
        const std::vector<uint8_t> data = pattern(r.size);
        CHECK(write_file(file, data));
        std::vector<uint8_t> got;
        CHECK_EQ(load_fresh(file, &got), r.expected);
        // Skipped for refused files: load_fresh then leaves got empty, which could not equal the
        // oversized data.
        if (r.expected) CHECK(got == data);
        CHECK(closed_by_everyone(file));
        if (harness::current_failures != before) std::printf("    in row %s\n", r.name);
    }
}

TEST_CASE(load_refuses_a_missing_file) {
    CHECK_EQ(load_fresh(temp("no_such_file.bin"), nullptr), 0u);
    CHECK_EQ(load_fresh(temp("no_such_folder\\file.bin"), nullptr), 0u);
}

// load shares the file for reading, writing and deletion, so it reads a file that another
// handle holds open for writing and deletion.
TEST_CASE(load_shares_with_writers_and_deleters) {
    const std::string file = temp("shared.bin");
    const std::vector<uint8_t> data = pattern(300);
    CHECK(write_file(file, data));
    // Sharing must agree both ways: load has to share the write and delete access held here, and
    // this handle has to share reading. It stays open until load has returned.
    HANDLE other = CreateFileA(file.c_str(), GENERIC_WRITE | DELETE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    CHECK(other != INVALID_HANDLE_VALUE);
    std::vector<uint8_t> got;
    CHECK_EQ(load_fresh(file, &got), 300u);
    CHECK(got == data);
    CloseHandle(other);
}

struct PaletteRow {
    const char *name;
    std::vector<uint8_t> data;
    int expected;
    const char *trace;
    uint32_t colours;   // colours from the file when accepted; the rest come from stock
};

const char *const opened_fail = "Custom BMP could not be opened\r\n";
const char *const header_fail = "Custom BMP header read failed\r\n";
const char *const table_fail = "Custom BMP color table invalid\r\n";
const char *const loaded = "Custom BMP color table loaded (no image pixels read)\r\n";

// Reads file into a palette, checking the result, the palette and the one trace line.
void check_palette_file(const std::string &file, int expected, const char *trace,
                        uint32_t colours) {
    // The loader appends to the trace, so lines from an earlier check would break the exact
    // comparison below. The result is ignored because the file may not exist yet.
    DeleteFileA(trace_file.c_str());
    palette_t dst;
    // Filled beforehand so that a refused file can be shown to leave the whole palette alone.
    dst.fill(untouched);
    CHECK_EQ(load_palette_file(file.c_str(), &dst), expected);
    CHECK_STR(read_file(trace_file), trace);
    for (uint32_t i = 0; i < 256; ++i) {
        // Refusal is tested first, so colours has no effect when expected is 0. For an accepted
        // file with 16 colours, entry 15 must be colour(15) and entry 16 must be stock[16].
        const uint32_t want = expected == 0     ? untouched
                              : i < colours     ? colour(i)
                                                : palette_state.stock[i];
        // Only the first wrong entry is reported, as a wholly wrong palette would otherwise give
        // 256 failures.
        if (dst[i] != want) {
            CHECK_EQ(dst[i], want);
            std::printf("    entry %u\n", i);
            break;
        }
    }
}

TEST_CASE(load_palette_file_outcomes_and_trace) {
    set_stock();
    // 1024 x 2048 pixels at one byte each exceed the 1 MiB limit of load. The row expects success,
    // so that limit must not apply to palette bitmaps.
    std::vector<uint8_t> large = bitmap(256, {.width = 1024, .height = 2048});   // 2 MiB
    std::vector<uint8_t> short_pixels = bitmap(16, {.colours_used = 16});
    // 14 bytes of file header, 40 of info header and 16 colours of 4 bytes make 118.
    short_pixels.resize(14 + 40 + 64);   // the file ends where its pixels would begin
    // Several rows sit on a boundary. The two headers take 54 bytes, so 53 fail as a header and 54
    // pass that step but lack the table. A header size of 256 is accepted and 257 refused, and 257
    // colours are one more than a palette holds.
    const PaletteRow rows[] = {
        {"pal16.bmp", bitmap(16, {.colours_used = 16}), 1, loaded, 16},
        {"pal256.bmp", bitmap(256, {}), 1, loaded, 256},
        {"largest_header.bmp", bitmap(256, {.header_size = 256}), 1, loaded, 256},
        {"two_mib.bmp", large, 1, loaded, 256},
        {"no_pixels.bmp", short_pixels, 1, loaded, 16},
        {"53_bytes.bmp", cut(bitmap(16, {.colours_used = 16}), 53), 0, header_fail, 0},
        {"54_bytes.bmp", cut(bitmap(16, {.colours_used = 16}), 54), 0, table_fail, 0},
        {"empty.bmp", {}, 0, header_fail, 0},
        {"rgb24.bmp", bitmap(0, {.bit_count = 24}), 0, table_fail, 0},
        {"pal4.bmp", bitmap(16, {.bit_count = 4, .colours_used = 16}), 0, table_fail, 0},
        {"rle8.bmp", bitmap(256, {.compression = 1}), 0, table_fail, 0},
        {"used257.bmp", bitmap(257, {.colours_used = 257}), 0, table_fail, 0},
        {"header257.bmp", bitmap(256, {.header_size = 257}), 0, table_fail, 0},
    };
    for (const PaletteRow &r : rows) {
        const int before = harness::current_failures;
        const std::string file = temp(r.name);
        CHECK(write_file(file, r.data));
        check_palette_file(file, r.expected, r.trace, r.colours);
        // Checked for refused rows too, so each early exit of the loader must close its handle.
        CHECK(closed_by_everyone(file));
        if (harness::current_failures != before) std::printf("    in row %s\n", r.name);
    }
}

TEST_CASE(load_palette_file_missing_file) {
    set_stock();
    check_palette_file(temp("missing.bmp"), 0, opened_fail, 0);
}

// Palette bitmaps are only read, so they are shared for reading and writing: a bitmap that
// an image editor holds open for writing is read; one held without sharing is not, and the
// trace names it.
TEST_CASE(load_palette_file_reads_a_file_that_another_program_holds_open) {
    set_stock();
    const std::string file = temp("being_written.bmp");
    CHECK(write_file(file, bitmap(16, {.colours_used = 16})));
    // A sharing conflict adds a second line with the path. A missing file gives only the first
    // line, as load_palette_file_missing_file checks.
    const std::string held = std::string(opened_fail) + "Custom BMP held open by another program: " + file + "\r\n";
    const struct {
        const char *what;
        DWORD access, share;
        int expected;
        std::string trace;
    } cases[] = {
        {"open for writing, shared for reading", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, 1, loaded},
        {"open for writing, shared for everything", GENERIC_WRITE,
         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 1, loaded},
        {"open for reading, shared for nothing", GENERIC_READ, 0, 0, held},
        {"open for writing, shared for nothing", GENERIC_WRITE, 0, 0, held},
    };
    for (const auto &c : cases) {
        const int before = harness::current_failures;
        // This handle must stay open across the check, since its access and share mode are what
        // the loader's own open is tested against.
        HANDLE other = CreateFileA(file.c_str(), c.access, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
        CHECK(other != INVALID_HANDLE_VALUE);
        check_palette_file(file, c.expected, c.trace.c_str(), c.expected ? 16 : 0);
        CloseHandle(other);
        if (harness::current_failures != before) std::printf("    case: %s\n", c.what);
    }
    // With every other handle closed the same file loads again, so the earlier refusals came from
    // sharing alone.
    check_palette_file(file, 1, loaded, 16);
}

// Whole files and palette bitmaps are read at paths of 767 characters.
TEST_CASE(files_are_read_at_767_characters) {
    set_stock();
    // Both file names have 9 characters, so one folder string of 758 brings each path to 767. The
    // names are appended without a separator, so the string has to end in one.
    const std::string folder = make_long_folder(temp_dir, 767 - std::strlen("whole.bin"));
    const std::string whole = folder + "whole.bin", bmp = folder + "pal16.bmp";
    CHECK_EQ(whole.size(), 767u);
    CHECK_EQ(bmp.size(), 767u);
    std::vector<uint8_t> content;
    CHECK(write_file(whole, pattern(4096)));
    CHECK_EQ(load_fresh(whole, &content), 4096u);
    CHECK(content == pattern(4096));
    CHECK(write_file(bmp, bitmap(16, {.colours_used = 16})));
    check_palette_file(bmp, 1, loaded, 16);
}

// A name that is no UTF-8 (as the game keeps names, in the ANSI code page) still opens.
TEST_CASE(a_name_in_the_ansi_code_page_opens) {
    // The name is given in UTF-8 to create the file, then converted below so that load gets the
    // same name in ANSI bytes.
    const std::string utf8 = temp("Chap\xC3\xA9u.bin");
    CHECK(write_file(utf8, pattern(64)));
    char ansi[MAX_PATH];
    const std::wstring wide = long_path(utf8).substr(4);   // without the long-path prefix
    CHECK(WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, ansi, sizeof ansi, nullptr, nullptr) > 0);
    // If the ANSI code page were UTF-8, both spellings would be identical and the test would prove
    // nothing. In code page 1252 the two bytes become the single byte 0xE9.
    CHECK(std::string(ansi).find("\xC3\xA9") == std::string::npos);   // a single-byte code page
    std::vector<uint8_t> content;
    CHECK_EQ(load_fresh(ansi, &content), 64u);
    CHECK(content == pattern(64));
}

TEST_CASE(trace_lines_accumulate_in_call_order) {
    set_stock();
    const std::string good = temp("accumulate.bmp");
    CHECK(write_file(good, bitmap(16, {.colours_used = 16})));
    // Deleted once, before both calls, so the comparison below sees the refusal line followed by
    // the success line.
    DeleteFileA(trace_file.c_str());
    palette_t dst;
    CHECK_EQ(load_palette_file(temp("absent.bmp").c_str(), &dst), 0);
    CHECK_EQ(load_palette_file(good.c_str(), &palette_state.palettes[1]), 1);
    CHECK_STR(read_file(trace_file), std::string(opened_fail) + loaded);
    CHECK_EQ(palette_state.palettes[1][0], colour(0));
    // The file supplies only entries 0 to 15. The later ones come from stock, where set_stock put
    // key_colour.
    CHECK_EQ(palette_state.palettes[1][key_index], key_colour);
}

}  // namespace

int main() {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    // GetTempPathA returns a path ending in a backslash, so none is added. The process id keeps
    // simultaneous runs in separate folders.
    temp_dir = std::string(base) + "cw_palette_files_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(temp_dir.c_str(), nullptr);
    trace_file = temp("trace.txt");
    // Has to happen before the tests run, because check_palette_file reads the loader's trace
    // lines back from this path.
    std::strcpy(trace_log_state.startup_path, trace_file.c_str());
    trace_log_state.fallback_path[0] = '\0';
    // Kept in a variable so the folder, with the trace file in it, is removed before the result
    // becomes the exit code.
    const int result = harness::run_all();
    remove_tree(temp_dir);
    return result;
}
