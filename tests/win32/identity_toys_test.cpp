// Toy palettes in process: toy modules built by the project are copied into a game folder
// laid out by the test, loaded with LoadLibraryA, and resolved through the first word of
// their sprite objects. Every case checks the palette id, the counters, the trace, the
// files opened, and that a second sprite of the same toy resolves without any file access.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../tools/fixture_writer.h"
#include "entry/entry_state.h"
#include "entry/trace_log.h"
#include "harness.h"
#include "identity_test_files.h"
#include "os/os_layer.h"
#include "palettes/palette_table.h"
#include "palettes/toy_palette.h"
#include "palettes/toy_state.h"

namespace {

std::string work_root;
std::string game;        // the game folder, with its trailing separator
std::string trace_file;
std::vector<HMODULE> loaded_toys;   // unloaded at the end so that the folder can go

const std::string toy_dir = CW_TOY_DIR;
const char toyz[] = "Resource\\Toyz\\";
const char palettes[] = "Resource\\Palettes\\";
const char loaded[] = "Custom BMP color table loaded (no image pixels read)\r\n";

std::string trace_text() {
    const std::string trace = read_file(trace_file);
    return trace == "<missing>" ? std::string() : trace;
}

uint32_t colour_of(const std::string &palette) {
    uint32_t c = 0x811C9DC5;
    for (char ch : palette) c = (c ^ uint8_t(ch)) * 0x01000193;
    return c & 0xFFFFFF;
}

void add_bitmap(const std::string &palette) {
    const std::vector<uint8_t> b = fixture_writer::palette_bitmap(colour_of(palette));
    CHECK(write_file(game + palettes + palette + ".bmp", b));
}

// Copies the fixture module under a new name into folder (relative to the game folder)
// and loads it.
HMODULE install(const std::string &fixture, const std::string &name, const std::string &folder = toyz) {
    const std::string target = game + folder + name;
    CHECK(CopyFileA((toy_dir + "\\" + fixture).c_str(), target.c_str(), FALSE));
    HMODULE module = LoadLibraryA(target.c_str());
    if (!module) std::printf("    %s not loaded (error %lu)\n", target.c_str(), GetLastError());
    CHECK(module != nullptr);
    loaded_toys.push_back(module);
    return module;
}

// The lookup key of sprite `which` of a toy: the first word of the sprite object.
uint32_t sprite_key(HMODULE module, int which) {
    using SpriteFn = const void *(*)(int);
    auto sprite = reinterpret_cast<SpriteFn>(reinterpret_cast<void *>(GetProcAddress(module, "ToySprite")));
    if (!sprite || !sprite(which)) return 0;
    return *static_cast<const uint32_t *>(sprite(which));
}

std::string module_path(HMODULE module) {
    char name[MAX_PATH * 3];
    DWORD n = GetModuleFileNameA(module, name, sizeof name);
    return std::string(name, n);
}

void fresh_state() {
    toy_state = {};
    palette_state.palette_count = 0;
    DeleteFileA(trace_file.c_str());
    file_opens().clear();
}

struct Counts {
    uint32_t matches, reads, custom, reject, sidecar_reads, sidecar_custom, file_fail, bad_metadata, palette_fail;
};

void check_counts(const Counts &want) {
    CHECK_EQ(toy_state.toy_module_matches, want.matches);
    CHECK_EQ(toy_state.toy_reads, want.reads);
    CHECK_EQ(toy_state.toy_custom, want.custom);
    CHECK_EQ(toy_state.toy_reject, want.reject);
    CHECK_EQ(toy_state.toy_sidecar_reads, want.sidecar_reads);
    CHECK_EQ(toy_state.toy_sidecar_custom, want.sidecar_custom);
    CHECK_EQ(toy_state.toy_file_fail, want.file_fail);
    CHECK_EQ(toy_state.toy_bad_metadata, want.bad_metadata);
    CHECK_EQ(toy_state.toy_palette_fail, want.palette_fail);
}

void check_slot(uint32_t slot, const std::string &palette) {
    const auto want = fixture_writer::ramp(colour_of(palette));
    bool same = true;
    for (uint32_t i = 0; i < 256; ++i) same = same && palette_state.palettes[slot][i] == want[i];
    if (!same) std::printf("    slot %u does not hold %s\n", slot, palette.c_str());
    CHECK(same);
}

std::string replace_all(std::string s, const std::string &from, const std::string &to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

std::string joined(const std::vector<std::string> &names) {
    std::string all;
    for (const std::string &n : names) all += n + "; ";
    return all;
}

constexpr int no_sidecar = -1;

struct ToyCase {
    const char *toy;                 // file name in the toy folder
    const char *fixture;             // built module it is a copy of
    std::string sidecar;             // content, unless sidecar_size is no_sidecar
    int sidecar_size;                // pad the sidecar with blanks to this size (0: as is)
    uint32_t id;                     // expected palette id (1 when a palette loads)
    const char *palette;             // the palette that lands in slot 1
    const char *trace;               // {toy} and {sidecar} stand for full paths
    Counts counts;
    std::vector<std::string> opens;  // successful opens under the game folder
};

const std::string sky = "[Palette]\r\nSky\r\n";

// {toy} is the sidecar's file name in the palettes folder.
const std::vector<ToyCase> toy_cases = {
    {"Sidecar.toy", "toy_plain.toy", sky, 0, 1, "Sky", "\1Custom toy: {toy} => Sky\r\n",
     {1, 1, 1, 0, 1, 1, 0, 0, 0}, {"{sidecar}", "Resource\\Palettes\\Sky.bmp"}},
    {"Sidecar512.toy", "toy_plain.toy", sky, 512, 1, "Sky", "\1Custom toy: {toy} => Sky\r\n",
     {1, 1, 1, 0, 1, 1, 0, 0, 0}, {"{sidecar}", "Resource\\Palettes\\Sky.bmp"}},
    {"EmptySidecar.toy", "toy_resource.toy", "", 0, 0, nullptr, "Toy sidecar rejected: {sidecar}\r\n",
     {1, 0, 0, 1, 1, 0, 0, 1, 0}, {"{sidecar}"}},
    {"Sidecar513.toy", "toy_resource.toy", sky, 513, 0, nullptr, "Toy sidecar rejected: {sidecar}\r\n",
     {1, 0, 0, 1, 1, 0, 0, 1, 0}, {"{sidecar}"}},
    {"SidecarSameLine.toy", "toy_resource.toy", "[Palette] Sky\r\n", 0, 0, nullptr,
     "Toy sidecar rejected: {sidecar}\r\n", {1, 0, 0, 1, 1, 0, 0, 1, 0}, {"{sidecar}"}},
    {"SidecarTwice.toy", "toy_plain.toy", sky + sky, 0, 0, nullptr, "Toy sidecar rejected: {sidecar}\r\n",
     {1, 0, 0, 1, 1, 0, 0, 1, 0}, {"{sidecar}"}},
    {"SidecarMissingBitmap.toy", "toy_plain.toy", "[Palette]\r\nNowhere\r\n", 0, 0, nullptr,
     "Custom BMP could not be opened\r\nToy palette failed: Nowhere\r\n", {1, 1, 0, 1, 1, 0, 0, 0, 1},
     {"{sidecar}"}},
    {"Resource.toy", "toy_resource.toy", "", no_sidecar, 1, "Cobalt", "\1Custom toy: {toy} => Cobalt\r\n",
     {1, 1, 1, 0, 0, 0, 0, 0, 0}, {"Resource\\Palettes\\Cobalt.bmp"}},
    {"Resource1023.toy", "toy_resource_1023.toy", "", no_sidecar, 1, "Cobalt",
     "\1Custom toy: {toy} => Cobalt\r\n", {1, 1, 1, 0, 0, 0, 0, 0, 0}, {"Resource\\Palettes\\Cobalt.bmp"}},
    {"Resource1024.toy", "toy_resource_1024.toy", "", no_sidecar, 0, nullptr, "",
     {1, 1, 0, 1, 0, 0, 0, 1, 0}, {}},
    {"ResourceTwice.toy", "toy_two_sections.toy", "", no_sidecar, 0, nullptr, "", {1, 1, 0, 0, 0, 0, 0, 0, 0}, {}},
    {"ResourceWrongType.toy", "toy_wrong_type.toy", "", no_sidecar, 0, nullptr, "",
     {1, 1, 0, 0, 0, 0, 0, 0, 0}, {"Resource\\Toyz\\ResourceWrongType.toy"}},
    {"Plain.toy", "toy_plain.toy", "", no_sidecar, 0, nullptr, "", {1, 1, 0, 0, 0, 0, 0, 0, 0},
     {"Resource\\Toyz\\Plain.toy"}},
    {"Reach160.toy", "marker_reach160.toy", "", no_sidecar, 0, nullptr, "", {1, 1, 0, 1, 0, 0, 0, 1, 0},
     {"Resource\\Toyz\\Reach160.toy"}},
    {"Reach161.toy", "marker_reach161.toy", "", no_sidecar, 0, nullptr, "", {1, 1, 0, 0, 0, 0, 0, 0, 0},
     {"Resource\\Toyz\\Reach161.toy"}},
    {"Text10.toy", "marker_text10.toy", "", no_sidecar, 0, nullptr, "", {1, 1, 0, 1, 0, 0, 0, 1, 0},
     {"Resource\\Toyz\\Text10.toy"}},
    {"Text11.toy", "marker_text11.toy", "", no_sidecar, 1, "A", "\1Custom toy: {toy} => A\r\n",
     {1, 1, 1, 0, 0, 0, 0, 0, 0}, {"Resource\\Toyz\\Text11.toy", "Resource\\Palettes\\A.bmp"}},
    {"Text90.toy", "marker_text90.toy", "", no_sidecar, 1, "Orchid", "\1Custom toy: {toy} => Orchid\r\n",
     {1, 1, 1, 0, 0, 0, 0, 0, 0}, {"Resource\\Toyz\\Text90.toy", "Resource\\Palettes\\Orchid.bmp"}},
    {"UPPER.TOY", "marker_text90.toy", "", no_sidecar, 1, "Orchid", "\1Custom toy: {toy} => Orchid\r\n",
     {1, 1, 1, 0, 0, 0, 0, 0, 0}, {"Resource\\Toyz\\UPPER.TOY", "Resource\\Palettes\\Orchid.bmp"}},
};

TEST_CASE(each_toy_resolves_once_with_its_counters_trace_and_file_opens) {
    for (const ToyCase &c : toy_cases) {
        const int before = harness::current_failures;
        fresh_state();
        const std::string sidecar = std::string(palettes) + c.toy + ".palette.txt";
        if (c.sidecar_size != no_sidecar) {
            std::string text = c.sidecar;
            if (c.sidecar_size > int(text.size())) text.resize(c.sidecar_size, ' ');
            CHECK(write_file(game + sidecar, text));
        }
        HMODULE module = install(c.fixture, c.toy);
        const uint32_t first = sprite_key(module, 0);
        const uint32_t second = sprite_key(module, 1);
        CHECK(first != second && first != 0 && second != 0);
        file_opens().clear();

        CHECK_EQ(resolve_toy(first), c.id);
        const std::string path = module_path(module);
        std::string trace = replace_all(c.trace, "\1", loaded);
        trace = replace_all(replace_all(trace, "{toy}", path), "{sidecar}", game + sidecar);
        CHECK_STR(trace_text(), trace);
        check_counts(c.counts);
        std::vector<std::string> opens;
        for (const std::string &o : c.opens) opens.push_back(replace_all(o, "{sidecar}", sidecar));
        const std::vector<std::string> seen = opened_under(game);
        if (seen != opens) CHECK_STR(joined(seen), joined(opens));
        CHECK_EQ(toy_state.toy_count, 1u);
        CHECK_STR(toy_state.toy_cache[0].path, path);
        CHECK_EQ(uint32_t(toy_state.toy_cache[0].palette_id), c.id);
        CHECK_EQ(palette_state.palette_count, c.id);
        if (c.palette) check_slot(1, c.palette);

        // The other sprite of the same toy: a cache hit, no file access, nothing else counted.
        file_opens().clear();
        CHECK_EQ(resolve_toy(second), c.id);
        CHECK_EQ(resolve_toy(first), c.id);
        CHECK_EQ(uint32_t(file_opens().size()), 0u);
        Counts again = c.counts;
        again.matches += 2;
        check_counts(again);
        CHECK_EQ(toy_state.toy_count, 1u);
        CHECK_STR(trace_text(), trace);
        if (harness::current_failures != before) std::printf("    in row %s\n", c.toy);
    }
}

// A sidecar that is there but cannot be opened (a folder of that name, a file someone holds
// locked) is named in the trace; then the resource or the marker section decides, as when
// there is none. (Under Wine a dangling link cannot be told from a missing file.)
TEST_CASE(a_sidecar_that_cannot_be_opened_is_traced_and_the_toy_goes_on) {
    struct Case { const char *toy, *fixture; bool locked; uint32_t id; const char *after; Counts counts; };
    const Case cases[] = {
        {"SidecarFolder.toy", "toy_resource.toy", false, 1, "\1Custom toy: {toy} => Cobalt\r\n",
         {1, 1, 1, 0, 0, 0, 0, 0, 0}},
        {"SidecarLocked.toy", "toy_plain.toy", true, 0, "", {1, 1, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        const int before = harness::current_failures;
        fresh_state();
        const std::string sidecar = game + palettes + c.toy + ".palette.txt";
        HANDLE lock = INVALID_HANDLE_VALUE;
        if (c.locked) {
            CHECK(write_file(sidecar, sky));
            lock = CreateFileW(long_path(sidecar).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
            CHECK(lock != INVALID_HANDLE_VALUE);
        } else {
            CHECK(make_folder(sidecar));
        }
        HMODULE module = install(c.fixture, c.toy);
        CHECK_EQ(resolve_toy(sprite_key(module, 0)), c.id);
        const std::string after = replace_all(replace_all(c.after, "\1", loaded), "{toy}", module_path(module));
        CHECK_STR(trace_text(), "Toy sidecar could not be opened: " + sidecar + "\r\n" + after);
        check_counts(c.counts);
        if (lock != INVALID_HANDLE_VALUE) CloseHandle(lock);
        if (harness::current_failures != before) std::printf("    in row %s\n", c.toy);
    }
}

// Addresses that are not in a toy module: nothing is counted, cached or opened.
TEST_CASE(addresses_outside_toys_change_nothing) {
    fresh_state();
    HMODULE nested = install("toy_plain.toy", "Nested.toy", "Resource\\Toyz\\sub\\");
    HMODULE outside = install("toy_plain.toy", "Outside.toy", "Other\\");
    HMODULE not_toy = install("toy_plain.toy", "Helper.dll");
    HMODULE own = install("toy_resource.toy", "Self.toy");
    void *reserved = VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_NOACCESS);
    void *heap_block = HeapAlloc(GetProcessHeap(), 0, 64);
    entry_state.module = own;   // stands for this module in its own toy folder
    const struct { const char *what; uint32_t key; } keys[] = {
        {"zero", 0},
        {"subfolder of the toy folder", sprite_key(nested, 0)},
        {"outside the toy folder", sprite_key(outside, 0)},
        {"not a .toy file", sprite_key(not_toy, 0)},
        {"this module", sprite_key(own, 0)},
        {"the game executable", uint32_t(uintptr_t(&toy_state))},
        {"a system module", uint32_t(uintptr_t(GetProcAddress(GetModuleHandleA("kernel32.dll"), "Sleep")))},
        {"reserved memory", uint32_t(uintptr_t(reserved))},
        {"heap memory", uint32_t(uintptr_t(heap_block))},
    };
    file_opens().clear();
    for (const auto &k : keys) {
        const int before = harness::current_failures;
        CHECK_EQ(resolve_toy(k.key), 0u);
        check_counts({0, 0, 0, 0, 0, 0, 0, 0, 0});
        CHECK_EQ(toy_state.toy_count, 0u);
        if (harness::current_failures != before) std::printf("    for %s\n", k.what);
    }
    CHECK(opened_under(game).empty());
    CHECK_STR(trace_text(), "");
    entry_state.module = nullptr;
    HeapFree(GetProcessHeap(), 0, heap_block);
    VirtualFree(reserved, 0, MEM_RELEASE);
}

// Palette slots are handed out in order; a failed load leaves its slot to the next toy;
// the report lists every cached toy.
TEST_CASE(slots_in_order_and_the_report_lists_the_toys) {
    fresh_state();
    CHECK(write_file(game + palettes + "First.toy.palette.txt", "[Palette]\r\nSky\r\n"));
    CHECK(write_file(game + palettes + "Broken.toy.palette.txt", "[Palette]\r\nNowhere\r\n"));
    const uint32_t first = sprite_key(install("toy_plain.toy", "First.toy"), 0);
    const uint32_t broken = sprite_key(install("toy_plain.toy", "Broken.toy"), 0);
    const uint32_t second = sprite_key(install("toy_resource.toy", "Second.toy"), 0);
    CHECK_EQ(resolve_toy(first), 1u);
    CHECK_EQ(resolve_toy(broken), 0u);
    CHECK_EQ(resolve_toy(second), 2u);
    check_slot(1, "Sky");
    check_slot(2, "Cobalt");
    check_counts({3, 3, 2, 1, 2, 1, 0, 0, 1});

    std::strcpy(entry_state.logpath, (work_root + "\\toys.log").c_str());
    flushlog("Toy report");
    const std::string log = read_file(entry_state.logpath);
    std::string toys;
    for (size_t at = log.find("\r\nToy: "); at != std::string::npos; at = log.find("\r\nToy: ", at + 2))
        toys += log.substr(at + 2, log.find("\r\n", at + 2) - at);
    CHECK_STR(toys, "Toy: " + game + toyz + "First.toy => custom\r\n" +
                    "Toy: " + game + toyz + "Broken.toy => stock or unresolved\r\n" +
                    "Toy: " + game + toyz + "Second.toy => custom\r\n");
    CHECK(log.find("\r\nToy palettes loaded: 2\r\n") != std::string::npos);
    CHECK(log.find("\r\nToy palette failures: 1\r\n") != std::string::npos);
}

TEST_CASE(a_full_palette_table_fails_every_toy_palette) {
    fresh_state();
    palette_state.palette_count = 80;
    CHECK(write_file(game + palettes + "Late.toy.palette.txt", "[Palette]\r\nSky\r\n"));
    const uint32_t key = sprite_key(install("toy_plain.toy", "Late.toy"), 0);
    CHECK_EQ(resolve_toy(key), 0u);
    CHECK_STR(trace_text(), "Toy palette failed: Sky\r\n");   // no bitmap opened
    check_counts({1, 1, 0, 1, 1, 0, 0, 0, 1});
    CHECK_EQ(palette_state.palette_count, 80u);
}

// A toy file above 1 MiB (the module with a long tail) cannot be read for its marker.
TEST_CASE(a_toy_file_that_cannot_be_read) {
    fresh_state();
    std::string module = read_file(toy_dir + "\\toy_plain.toy");
    CHECK(module.size() > 1000);
    module.resize(0x100001, '\0');
    CHECK(write_file(game + toyz + "Huge.toy", module));
    HMODULE huge = LoadLibraryA((game + toyz + "Huge.toy").c_str());
    CHECK(huge != nullptr);
    loaded_toys.push_back(huge);
    CHECK_EQ(resolve_toy(sprite_key(huge, 0)), 0u);
    CHECK_STR(trace_text(), "Toy file not read: " + module_path(huge) + "\r\n");
    check_counts({1, 0, 0, 1, 0, 0, 1, 0, 0});
    CHECK_EQ(resolve_toy(sprite_key(huge, 1)), 0u);   // cached: not read again
    check_counts({2, 0, 0, 1, 0, 0, 1, 0, 0});
}

LPVOID WINAPI refuse_alloc(LPVOID, SIZE_T, DWORD, DWORD) { return nullptr; }

// Without the file buffer the marker search cannot run; the toy stays cached at stock.
TEST_CASE(no_file_buffer_for_the_marker_search) {
    fresh_state();
    const uint32_t key = sprite_key(install("marker_text90.toy", "NoBuffer.toy"), 0);
    os.virtual_alloc = refuse_alloc;
    CHECK_EQ(resolve_toy(key), 0u);
    os_reset();
    check_counts({1, 0, 0, 1, 0, 0, 0, 0, 0});
    CHECK(entry_state.filebuf == nullptr);
    CHECK_EQ(resolve_toy(key), 0u);   // never retried
    check_counts({2, 0, 0, 1, 0, 0, 0, 0, 0});
    CHECK_STR(trace_text(), "");
}

// Copies of one toy under 129 names: the first 128 are cached; the 129th is refused on
// every lookup, never cached and never read, while cached toys still resolve.
TEST_CASE(the_129th_distinct_toy_is_refused_every_time) {
    fresh_state();
    CHECK(write_file(game + palettes + "Copy001.toy.palette.txt", "[Palette]\r\nSky\r\n"));
    std::vector<uint32_t> keys;
    for (int i = 1; i <= 129; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Copy%03d.toy", i);
        keys.push_back(sprite_key(install("toy_plain.toy", name), 0));
    }
    for (int i = 0; i < 128; ++i) CHECK_EQ(resolve_toy(keys[i]), i == 0 ? 1u : 0u);
    CHECK_EQ(toy_state.toy_count, 128u);
    check_counts({128, 128, 1, 0, 1, 1, 0, 0, 0});
    file_opens().clear();
    for (int round = 1; round <= 3; ++round) {
        CHECK_EQ(resolve_toy(keys[128]), 0u);
        CHECK_EQ(toy_state.toy_reject, uint32_t(round));
    }
    CHECK(opened_under(game).empty());
    CHECK_EQ(toy_state.toy_count, 128u);
    bool cached = false;
    for (uint32_t i = 0; i < toy_state.toy_count; ++i)
        cached = cached || std::strstr(toy_state.toy_cache[i].path, "Copy129") != nullptr;
    CHECK(!cached);
    CHECK_EQ(resolve_toy(keys[0]), 1u);
    CHECK_EQ(resolve_toy(keys[127]), 0u);
    check_counts({133, 128, 1, 3, 1, 1, 0, 0, 0});
}

}  // namespace

int main() {
    work_root = make_work_folder("cw_identity_toys_");
    game = work_root + "\\game\\";
    for (const char *folder : {"game", "game\\Resource", "game\\Resource\\Toyz", "game\\Resource\\Toyz\\sub",
                               "game\\Resource\\Palettes", "game\\Other"})
        CreateDirectoryA((work_root + "\\" + folder).c_str(), nullptr);
    trace_file = work_root + "\\trace.txt";
    std::strcpy(trace_log_state.startup_path, trace_file.c_str());
    trace_log_state.fallback_path[0] = '\0';
    std::strcpy(entry_state.root, game.c_str());
    for (uint32_t i = 0; i < 256; ++i) palette_state.stock[i] = 0x00400000u | i;
    for (const char *palette : {"Sky", "Cobalt", "Orchid", "A"}) add_bitmap(palette);
    if (!watch_file_opens()) std::printf("file opens are not recorded\n");
    const int result = harness::run_all();
    for (HMODULE module : loaded_toys) FreeLibrary(module);
    remove_tree(work_root);
    return result;
}
