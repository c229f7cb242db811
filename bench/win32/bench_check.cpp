// Cost of the check tool over a large game folder: 512 adopted saves, 128 toys and 100
// garments (with 80 palette bitmaps, the game and the module), beside a plain open-and-read
// of every file the tool examines (each file once, whole), in alternating runs of the same
// process. Target: the check takes at most twice the plain reads (medians).
// Run: wine bench_check.exe GAME-FOLDER [runs]   (built in the win32 tree; not a test)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../tools/fixture_writer.h"
#include "bench_clock.h"
#include "check.h"
#include "test_files.h"

namespace {

// Builds a game folder in a temporary place, then times the check tool on it against plain reads
// of the same files. lay_out writes the folder and returns the paths that plain_reads later goes
// through, while the check is given only the folder's root. Both run once per round, and the ratio
// of their medians decides the exit status: 0 when it is at most 2, otherwise 2. What the check
// finds is printed but does not affect that status.
constexpr int saves = 512, named_saves = 40;
constexpr int toys = 128, sidecar_toys = 16, marker_toys = 16;
constexpr int garments = 100, named_garments = 8;
// Equals the number of files that name a palette: 40 saves, 16 sidecar toys, 16 marker toys and 8
// garments. Raising one of those counts alone would make lay_out name palettes it never wrote.
constexpr int palettes = 80;

std::string numbered(const char *prefix, int i, const char *suffix = "") {
    char text[64];
    std::snprintf(text, sizeof text, "%s%03d%s", prefix, i, suffix);
    return text;
}

// Ends the process with status 1 on a failed write, since a folder with files missing would not be
// the load that is meant to be measured.
void put(const std::string &file, const std::vector<uint8_t> &bytes) {
    if (write_file(file, bytes)) return;
    std::printf("cannot write %s\n", file.c_str());
    std::exit(1);
}

std::vector<uint8_t> bytes_of(const std::string &s) { return {s.begin(), s.end()}; }

// The folder, and the list of files the tool examines there (each once).
std::vector<std::string> lay_out(const std::string &game, const std::string &root) {
    std::vector<std::string> files;
    // Parents come before their subfolders, and the empty name stands for the root itself, which
    // already ends in a backslash.
    for (const char *folder : {"", "Adopted Wigglings", "Resource", "Resource\\Palettes", "Resource\\Toyz",
                               "Resource\\Clothes", "scenes"})
        make_folder(root + folder);
    for (const char *file : {"Wigglings.exe", "Resource\\Toyz\\Chromaweavers.toy"}) {
        copy_file(game + "\\" + file, root + file);
        files.push_back(root + file);
    }
    for (int p = 1; p <= palettes; ++p) {
        const std::string file = root + "Resource\\Palettes\\" + numbered("P", p, ".bmp");
        // The product is cut to 24 bits: p = 16 gives 0x1020300, which becomes 0x020300. All 80
        // values still differ.
        put(file, fixture_writer::palette_bitmap(fixture_writer::ramp(0x102030u * uint32_t(p) & 0xFFFFFF)));
        files.push_back(file);
    }
    // Runs on through all the loops below, so each palette is named exactly once: saves take P001
    // to P040, sidecars P041 to P056, markers P057 to P072 and garments P073 to P080.
    int next = 1;   // the next palette named
    for (int i = 1; i <= saves; ++i) {
        const std::string file = root + "Adopted Wigglings\\" + numbered("Baby ", i, ".baby");
        put(file, fixture_writer::save(uint16_t(i), numbered("Baby ", i), i <= named_saves ? numbered("P", next++) : ""));
        files.push_back(file);
    }
    const std::vector<uint8_t> toy = bytes_of(read_file(game + "\\Resource\\Toyz\\Kite.toy"));
    for (int i = 1; i <= toys; ++i) {
        const std::string name = numbered("Toy ", i, ".toy");
        std::vector<uint8_t> bytes = toy;
        // Toys 17 to 32 carry the palette section at the end of their own bytes; toys 1 to 16 get
        // a separate text file instead, and toys 33 to 128 stay plain copies of the kite.
        if (i > sidecar_toys && i <= sidecar_toys + marker_toys) {
            const std::string section = "\r\nChromaweavers-Toy-v1\r\n[Palette]\r\n" + numbered("P", next++) +
                                        "\r\n\r\nEnd-Chromaweavers-Toy\r\n";
            bytes.insert(bytes.end(), section.begin(), section.end());
        }
        put(root + "Resource\\Toyz\\" + name, bytes);
        files.push_back(root + "Resource\\Toyz\\" + name);
        if (i <= sidecar_toys) {
            // The toy's extension stays in the name, as in "Toy 001.toy.palette.txt".
            const std::string sidecar = root + "Resource\\Palettes\\" + name + ".palette.txt";
            put(sidecar, bytes_of("[Palette]\r\n" + numbered("P", next++) + "\r\n"));
            files.push_back(sidecar);
        }
    }
    for (int i = 1; i <= garments; ++i) {
        const std::string file = root + "Resource\\Clothes\\" + numbered("Garment ", i, ".clo");
        put(file, bytes_of("flat 0 1 2\r\ncolour 46 22\r\n" +
                           (i <= named_garments ? "[Palette]\r\n" + numbered("P", next++) + "\r\n" : std::string())));
        files.push_back(file);
    }
    return files;
}

// Opens and reads every file whole; the bytes read.
uint64_t plain_reads(const std::vector<std::string> &files) {
    uint64_t total = 0;
    std::vector<uint8_t> buffer(1 << 16);
    for (const std::string &file : files) {
        const HANDLE h = CreateFileW(long_path(file).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        // A file that cannot be opened adds nothing to the total and does not stop the run.
        if (h == INVALID_HANDLE_VALUE) continue;
        DWORD got = 0;
        while (ReadFile(h, buffer.data(), DWORD(buffer.size()), &got, nullptr) && got > 0) total += got;
        CloseHandle(h);
    }
    return total;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::printf("usage: bench_check GAME-FOLDER [runs]\n");
        return 2;
    }
    // Text that is not a number gives 0, which is raised to 1 so that the medians have at least
    // one sample.
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    const std::string work = make_work_folder("cwbenchcheck");
    const std::string root = work + "\\game\\";
    const std::vector<std::string> files = lay_out(argv[1], root);

    // The findings go to the null device: formatting them is part of the measured time, but a
    // console's speed is not.
    FILE *null = std::fopen("NUL", "w");
    CheckOptions options;
    options.folder = root;
    std::vector<double> check_ms, plain_ms;
    uint64_t bytes = 0;
    int status = -1;
    size_t findings = 0;
    for (int r = 0; r < runs; ++r) {
        const double t0 = bench_now_us();
        // Made anew for each round so that findings do not add up; it is destroyed after t2,
        // outside both timed spans.
        Findings f;
        status = run_check(options, f);
        write_findings(null, f, Format::text);
        const double t1 = bench_now_us();
        bytes = plain_reads(files);
        const double t2 = bench_now_us();
        check_ms.push_back((t1 - t0) / 1000);
        plain_ms.push_back((t2 - t1) / 1000);
        findings = f.list.size();
    }
    std::fclose(null);
    remove_tree(work);
    const double check = bench_median(check_ms), plain = bench_median(plain_ms), ratio = check / plain;
    std::printf("Check of %d saves, %d toys and %d garments (%zu files, %.1f MB): %zu findings, exit status %d\n",
                saves, toys, garments, files.size(), double(bytes) / 1e6, findings, status);
    std::printf("  check %.1f ms, plain open-and-read of the same files %.1f ms (medians of %d alternating runs)\n",
                check, plain, runs);
    std::printf("  ratio %.2f, target at most 2.00: %s\n", ratio, ratio <= 2.0 ? "met" : "missed");
    // The unrounded ratio is compared, so 2.004 prints as 2.00 and still counts as missed.
    return ratio <= 2.0 ? 0 : 2;
}
