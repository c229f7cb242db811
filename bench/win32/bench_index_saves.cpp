// Cost of the start-up's index pass over a full saves folder: 512 saves, 80 distinct
// palette bitmaps. Two layouts: 80 saves each naming its own palette and 432 without one
// (registry and palette table exactly full, no failure), and all 512 naming one of the 80
// (the last 432 find the table full and are traced). For each: time per pass (best and
// median of the runs), files opened per pass, and a baseline that only opens and reads the
// same files the pass reads.
// Run: wine bench_index_saves.exe [runs]   (built in the win32 tree; not a test)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../../tools/fixture_writer.h"
#include "entry/entry_state.h"
#include "entry/trace_log.h"
#include "bench_clock.h"
#include "identity_test_files.h"
#include "palettes/baby_identity.h"
#include "palettes/identity_state.h"
#include "palettes/palette_table.h"

namespace {

constexpr int saves = 512;
constexpr int palettes = 80;

double now_ms() { return bench_now_us() / 1000.0; }

void put(const std::string &name, const std::vector<uint8_t> &data) {
    if (write_file(name, data)) return;
    std::printf("cannot write %s\n", name.c_str());
    std::exit(1);
}

std::string number(const char *prefix, int i) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%03d", prefix, i);
    return text;
}

// A game folder with the saves and bitmaps; every_save_named: all saves name a palette.
std::string lay_out(const std::string &root, bool every_save_named) {
    for (const char *folder : {"", "Adopted Wigglings", "Resource", "Resource\\Palettes"})
        CreateDirectoryA((root + folder).c_str(), nullptr);
    for (int p = 1; p <= palettes; ++p)
        put(root + "Resource\\Palettes\\" + number("Palette ", p) + ".bmp",
                   fixture_writer::palette_bitmap(uint32_t(p) * 0x030507u));
    for (int s = 1; s <= saves; ++s) {
        const bool named = every_save_named || s <= palettes;
        const std::string palette = named ? number("Palette ", (s - 1) % palettes + 1) : "";
        // A save of some 4 KiB, the size of a real one's body.
        put(root + "Adopted Wigglings\\" + number("Baby ", s) + ".baby",
                   fixture_writer::save(uint16_t(s), number("Baby ", s), palette, 4096));
    }
    return root;
}

struct Pass {
    double ms;
    unsigned opened, failed_opens, trace_writes, listings;
};

Pass run_pass(const std::string &root, const std::string &trace) {
    identity_state = {};
    palette_state.palette_count = 0;
    palette_state.palname[0] = '\0';
    std::strcpy(entry_state.root, root.c_str());
    DeleteFileA(trace.c_str());
    file_opens().clear();
    listings_started() = 0;
    const double start = now_ms();
    entry_state.filebuf = static_cast<uint8_t *>(
        VirtualAlloc(nullptr, filebuf_size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    index_saves();
    VirtualFree(entry_state.filebuf, 0, MEM_RELEASE);
    entry_state.filebuf = nullptr;
    Pass pass{now_ms() - start, 0, 0, 0, listings_started()};
    for (const FileOpen &f : file_opens()) {
        if (f.name == trace) ++pass.trace_writes;
        else if (f.opened) ++pass.opened;
        else ++pass.failed_opens;
    }
    return pass;
}

// The same files opened and read whole (saves) or by their first 1294 bytes (bitmaps),
// with nothing else done.
double baseline(const std::vector<std::string> &files) {
    static std::vector<uint8_t> buffer(filebuf_size);
    const double start = now_ms();
    for (const std::string &name : files) {
        HANDLE h = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD got = 0;
        ReadFile(h, buffer.data(), name.size() > 4 && name.compare(name.size() - 4, 4, ".bmp") == 0 ? 1294 : filebuf_size,
                 &got, nullptr);
        CloseHandle(h);
    }
    return now_ms() - start;
}

void measure(const char *title, const std::string &root, const std::string &trace, int runs) {
    std::vector<double> times, base;
    Pass last{};
    for (int r = 0; r < runs; ++r) {
        last = run_pass(root, trace);
        times.push_back(last.ms);
        std::vector<std::string> files;
        for (const FileOpen &f : file_opens())
            if (f.opened && f.name != trace) files.push_back(f.name);
        base.push_back(baseline(files));
    }
    std::printf("%s\n", title);
    std::printf("  registry %u, custom %u, palette failures %u, palettes %u\n", identity_state.registry_count,
                identity_state.custom_babies, identity_state.save_fail, palette_state.palette_count);
    std::printf("  index pass: best %.2f ms, median %.2f ms (%d runs)\n", *std::min_element(times.begin(), times.end()),
                bench_median(times), runs);
    std::printf("  files opened per pass: %u (+%u failed opens), trace writes %u, folder listings %u\n", last.opened,
                last.failed_opens, last.trace_writes, last.listings);
    std::printf("  baseline, the same %u files opened and read: best %.2f ms, median %.2f ms\n", last.opened,
                *std::min_element(base.begin(), base.end()), bench_median(base));
}

}  // namespace

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    if (!watch_file_opens()) {
        std::printf("cannot record file opens\n");
        return 1;
    }
    const std::string work = make_work_folder("cw_bench_index_");
    const std::string trace = work + "\\trace.txt";
    std::strcpy(trace_log_state.startup_path, trace.c_str());
    trace_log_state.fallback_path[0] = '\0';
    for (uint32_t i = 0; i < 256; ++i) palette_state.stock[i] = i * 0x010101u;

    measure("512 saves, 80 naming distinct palettes, 432 without:", lay_out(work + "\\exact\\", false), trace, runs);
    measure("512 saves all naming one of 80 palettes (432 find the table full):", lay_out(work + "\\all\\", true),
            trace, runs);
    remove_tree(work);
    return 0;
}
