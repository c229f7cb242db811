// The adopted-save index in process: save folders laid out by the tests, the registry,
// the counters and the exact trace of each pass, and the pass over the sample saves
// compared with its expected trace. Saves are listed in name order (Wine and NTFS list
// folders sorted); the file names below sort the same with or without letter case.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../tools/fixture_writer.h"
#include "entry/entry_state.h"
#include "entry/trace_log.h"
#include "harness.h"
#include "identity_test_files.h"
#include "palettes/baby_identity.h"
#include "palettes/identity_state.h"
#include "palettes/palette_table.h"

namespace {

using fixture_writer::File;

std::string work_root;
std::string trace_file;
int folder_serial = 0;

constexpr uint32_t mib = 0x100000;
const char loaded[] = "Custom BMP color table loaded (no image pixels read)\r\n";
const char not_opened[] = "Custom BMP could not be opened\r\n";

std::string trace_text() {
    const std::string trace = read_file(trace_file);
    return trace == "<missing>" ? std::string() : trace;
}

std::vector<uint8_t> bytes(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A fresh game folder holding files (paths relative to it; a path ending in '\' is a
// folder); the saves folder exists when saves_folder is set.
std::string lay_out_in(const std::string &root, const std::vector<File> &files, bool saves_folder);
std::string lay_out(const std::vector<File> &files, bool saves_folder = true) {
    return lay_out_in(work_root + "\\game" + std::to_string(++folder_serial) + "\\", files, saves_folder);
}

// The same in the folder root (with its separator), whose parent exists.
std::string lay_out_in(const std::string &root, const std::vector<File> &files, bool saves_folder) {
    make_folder(root);
    make_folder(root + "Resource");
    make_folder(root + "Resource\\Palettes");
    make_folder(root + "Resource\\Textures");
    make_folder(root + "Resource\\Clothes");
    if (saves_folder) make_folder(root + "Adopted Wigglings");
    for (const File &f : files) {
        if (f.path.back() == '\\') CHECK(make_folder(root + f.path));
        else CHECK(write_file(root + f.path, f.bytes));
    }
    return root;
}

File save_file(const std::string &file, uint16_t word, const std::string &name, const std::string &palette = "") {
    return {"Adopted Wigglings\\" + file, fixture_writer::save(word, name, palette)};
}

File raw_save(const std::string &file, const std::string &content) {
    return {"Adopted Wigglings\\" + file, bytes(content)};
}

uint32_t colour_of(const std::string &palette) {
    uint32_t c = 0x811C9DC5;
    for (char ch : palette) c = (c ^ uint8_t(ch)) * 0x01000193;
    return c & 0xFFFFFF;
}

File bitmap(const std::string &palette) {
    return {"Resource\\Palettes\\" + palette + ".bmp", fixture_writer::palette_bitmap(colour_of(palette))};
}

// Runs the index pass over root as the start-up does: fresh state, the file buffer
// allocated around the pass; returns the trace it wrote.
std::string run_index(const std::string &root) {
    identity_state = {};
    palette_state.palette_count = 0;
    palette_state.palname[0] = '\0';
    std::strcpy(entry_state.root, root.c_str());
    DeleteFileA(trace_file.c_str());
    entry_state.filebuf = static_cast<uint8_t *>(
        VirtualAlloc(nullptr, filebuf_size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    CHECK(entry_state.filebuf != nullptr);
    index_saves();
    VirtualFree(entry_state.filebuf, 0, MEM_RELEASE);
    entry_state.filebuf = nullptr;
    return trace_text();
}

struct Counters {
    uint32_t registered, seen, fail, duplicates, full, stock, custom, palettes;
};

void check_counters(const Counters &want) {
    CHECK_EQ(identity_state.registry_count, want.registered);
    CHECK_EQ(identity_state.saves_seen, want.seen);
    CHECK_EQ(identity_state.save_fail, want.fail);
    CHECK_EQ(identity_state.duplicate_names, want.duplicates);
    CHECK_EQ(identity_state.cache_full, want.full);
    CHECK_EQ(identity_state.stock_babies, want.stock);
    CHECK_EQ(identity_state.custom_babies, want.custom);
    CHECK_EQ(palette_state.palette_count, want.palettes);
}

struct Baby {
    std::string name;
    std::string palette_name;
    uint32_t palette_id;
    uint32_t ambiguous;
    uint32_t save_word;
};

void check_registry(const std::vector<Baby> &want) {
    CHECK_EQ(identity_state.registry_count, uint32_t(want.size()));
    for (size_t i = 0; i < want.size() && i < identity_state.registry_count; ++i) {
        const RegistryEntry &e = identity_state.registry[i];
        const int before = harness::current_failures;
        CHECK_STR(e.name, want[i].name);
        CHECK_STR(e.palette_name, want[i].palette_name);
        CHECK_EQ(uint32_t(e.palette_id), want[i].palette_id);
        CHECK_EQ(uint32_t(e.ambiguous), want[i].ambiguous);
        CHECK_EQ(uint32_t(e.save_word), want[i].save_word);
        if (harness::current_failures != before) std::printf("    in registry entry %u\n", unsigned(i));
    }
}

// The slot holds the colours of the named bitmap.
void check_slot(uint32_t slot, const std::string &palette) {
    const auto want = fixture_writer::ramp(colour_of(palette));
    bool same = true;
    for (uint32_t i = 0; i < 256; ++i) same = same && palette_state.palettes[slot][i] == want[i];
    if (!same) std::printf("    slot %u does not hold %s\n", slot, palette.c_str());
    CHECK(same);
}

std::string named(const char *message, const std::string &file) { return message + file + "\r\n"; }

TEST_CASE(no_saves_folder_or_no_saves) {
    const std::vector<std::vector<File>> layouts = {
        {},
        {{"Adopted Wigglings\\notes.txt", bytes("x")}, {"Adopted Wigglings\\Bob.baby.old", bytes("\1\2Bob")}},
    };
    CHECK_STR(run_index(lay_out({}, false)), "No adopted saves found\r\n");
    check_counters({0, 0, 0, 0, 0, 0, 0, 0});
    for (const auto &layout : layouts) {
        CHECK_STR(run_index(lay_out(layout)), "No adopted saves found\r\n");
        check_counters({0, 0, 0, 0, 0, 0, 0, 0});
    }
}

TEST_CASE(a_root_too_long_for_the_pattern_is_silent) {
    const std::string root = "C:\\" + std::string(740, 'r') + "\\";   // + 24 > 767
    CHECK_STR(run_index(root), "");
    check_counters({0, 0, 0, 0, 0, 0, 0, 0});
}

// One folder holding every kind of bad save among good ones: each failure is counted and
// traced with its file name, and the pass goes on.
TEST_CASE(bad_saves_are_counted_and_traced_and_the_pass_goes_on) {
    std::vector<uint8_t> mega = fixture_writer::save(0x4D4D, "Mega", "", mib - 40);
    const std::string tail = "\r\n[Palette]\r\nRose\r\n";
    mega.resize(mib - tail.size(), 0x0E);
    mega.insert(mega.end(), tail.begin(), tail.end());   // the section in the last bytes
    std::vector<uint8_t> too_big = fixture_writer::save(0x4242, "Huge", "Rose", mib);
    too_big.resize(mib + 1, 0x0E);
    const std::string n79(79, 'n');
    const std::vector<File> files = {
        bitmap("Rose"), bitmap("Lagoon"), bitmap("Mint"),
        raw_save("01 empty.baby", ""),
        raw_save("02 three bytes.baby", "\1\2A"),
        save_file("03 blank.baby", 1, " Bob"),
        save_file("04 dot.baby", 1, "Bob."),
        save_file("05 colon.baby", 1, "Bo:b"),
        {"Adopted Wigglings\\06 too big.baby", too_big},
        {"Adopted Wigglings\\07 one mebibyte.baby", mega},
        raw_save("08 four bytes.baby", std::string("\x34\x12Q\0", 4)),
        save_file("09 no palette.baby", 0x0909, "Daisy"),
        save_file("10 missing bitmap.baby", 0x1010, "Eddie", "Midnight"),
        raw_save("11 bad section.baby", std::string("\x11\x11" "Fay\0body[Palette]\r\n\r\n", 23)),
        raw_save("12 conflicting.baby", std::string("\x12\x12" "Gus\0[Palette]\nPink\n[Palette]\nBlue\n", 36)),
        save_file("13 Bob.baby", 0x1313, "Bob", "Lagoon"),
        save_file("14 BOB.baby", 0x1414, "BOB", "Mint"),
        save_file("15 bob again.baby", 0x1515, "bob"),
        {"Adopted Wigglings\\16 folder.baby\\", {}},
        save_file("17 latin.baby", 0x1717, "Zo\xEB", "Rose"),
        save_file("18 latin upper.baby", 0x1818, "ZO\xCB"),
        save_file("19 long name.baby", 0x1919, n79),
        save_file("20 name too long.baby", 0x2020, n79 + "n"),
        save_file("21 tab.baby", 0x2121, "Bo\tb"),
    };
    const std::string trace = run_index(lay_out(files));
    CHECK_STR(trace, named("Save read failed: ", "01 empty.baby") +
                         named("Save header rejected: ", "02 three bytes.baby") +
                         named("Save header rejected: ", "03 blank.baby") +
                         named("Save header rejected: ", "04 dot.baby") +
                         named("Save header rejected: ", "05 colon.baby") +
                         named("Save read failed: ", "06 too big.baby") +
                         loaded +
                         not_opened + named("Palette assignment failed: ", "10 missing bitmap.baby") +
                         named("Palette section rejected: ", "11 bad section.baby") +
                         named("Palette section rejected: ", "12 conflicting.baby") +
                         loaded + loaded +
                         named("Save header rejected: ", "20 name too long.baby") +
                         named("Save header rejected: ", "21 tab.baby"));
    check_counters({10, 20, 11, 2, 0, 4, 3, 3});
    check_registry({
        {"Mega", "Rose", 1, 0, 0x4D4D},
        {"Q", "", 0, 0, 0x1234},
        {"Daisy", "", 0, 0, 0x0909},
        {"Eddie", "Midnight", 0, 0, 0x1010},
        {"Fay", "", 0, 0, 0x1111},
        {"Gus", "", 0, 0, 0x1212},
        {"Bob", "Lagoon", 0, 1, 0x1313},
        {"Zo\xEB", "Rose", 3, 0, 0x1717},
        {"ZO\xCB", "", 0, 0, 0x1818},
        {n79, "", 0, 0, 0x1919},
    });
    check_slot(1, "Rose");
    check_slot(2, "Lagoon");   // Bob's slot stays used after the duplicate
    check_slot(3, "Rose");
    CHECK_STR(palette_state.palname, "Rose");
}

// Paths of up to 767 characters reach their files: the save whose path has 767 characters
// is read and its bitmap loaded; one more character and the path cannot be built.
TEST_CASE(saves_and_bitmaps_are_read_at_767_characters) {
    const std::string root = make_long_folder(work_root, 767 - std::strlen("Adopted Wigglings\\Bella.baby"));
    CHECK_EQ(root.size() + std::strlen("Adopted Wigglings\\Bella.baby"), 767u);
    lay_out_in(root, {bitmap("Rose"), save_file("Bella.baby", 0x0101, "Bella", "Rose"),
                      save_file("Bellas.baby", 0x0102, "Bellas", "Rose")}, true);
    CHECK_STR(run_index(root), loaded + named("Save read failed: ", "Bellas.baby"));
    check_counters({1, 2, 1, 0, 0, 0, 1, 1});
    check_registry({{"Bella", "Rose", 1, 0, 0x0101}});
    check_slot(1, "Rose");
}

// Names outside the ANSI code page are listed, read and traced in UTF-8.
TEST_CASE(saves_named_outside_the_ansi_code_page_load_and_are_traced_in_utf8) {
    const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC.baby";   // two kanji
    const std::string latin = "Zo\xC3\xAB broken.baby";
    const std::string root = lay_out({bitmap("Rose"), save_file(japanese, 0x0201, "Kiku", "Rose"),
                                      raw_save(latin, std::string("\1\2 Bob\0", 7))});
    CHECK_STR(run_index(root), named("Save header rejected: ", latin) + loaded);
    check_counters({1, 2, 1, 0, 0, 0, 1, 1});
    check_registry({{"Kiku", "Rose", 1, 0, 0x0201}});
}

// Names that only another system can make (laid out by the build from the sample saves):
// one holding CR LF, which Wine lists but cannot open, stays within its trace line; one
// holding a byte that is no text, which Wine lists as U+FFFD, is read.
TEST_CASE(names_with_control_characters_or_bytes_that_are_no_text) {
    const std::string root = std::string(CW_ODD_NAMES) + "/";
    CHECK_STR(run_index(root), named("Save read failed: ", "cr??lf.baby") + loaded);
    check_counters({1, 2, 1, 0, 0, 0, 1, 1});
    check_registry({{"Bella", "Rose", 1, 0, 0x0101}});
}

// Each save is read once and each named bitmap opened once; nothing is written.
TEST_CASE(every_save_is_read_once_and_nothing_is_written) {
    const std::string root = lay_out({bitmap("Rose"), save_file("a.baby", 1, "Ann", "Rose"),
                                      save_file("b.baby", 2, "Ben"), save_file("c.baby", 3, "ANN", "Rose")});
    file_opens().clear();
    listings_started() = 0;
    run_index(root);
    const std::vector<std::string> opened = opened_under(root);
    const std::vector<std::string> want = {"Adopted Wigglings\\a.baby", "Resource\\Palettes\\Rose.bmp",
                                           "Adopted Wigglings\\b.baby", "Adopted Wigglings\\c.baby"};
    CHECK(opened == want);
    if (opened != want)
        for (const std::string &name : opened) std::printf("    opened %s\n", name.c_str());
    CHECK_EQ(listings_started(), 1u);
    for (const FileOpen &f : file_opens())
        if (f.name.compare(0, root.size(), root) == 0) CHECK_EQ(f.access & ~DWORD(GENERIC_READ), 0u);
}

TEST_CASE(the_81st_custom_palette_finds_the_table_full) {
    std::vector<File> files;
    std::string expected;
    for (int i = 1; i <= 81; ++i) {
        char id[8];
        std::snprintf(id, sizeof id, "%03d", i);
        files.push_back(bitmap(std::string("P") + id));
        files.push_back(save_file(std::string("Baby ") + id + ".baby", uint16_t(i), std::string("Baby ") + id,
                                  std::string("P") + id));
        expected += i <= 80 ? std::string(loaded) : named("Palette assignment failed: ", "Baby 081.baby");
    }
    CHECK_STR(run_index(lay_out(files)), expected);
    check_counters({81, 81, 1, 0, 0, 0, 80, 80});
    check_slot(1, "P001");
    check_slot(80, "P080");
    CHECK_STR(identity_state.registry[80].palette_name, "P081");
    CHECK_EQ(uint32_t(identity_state.registry[80].palette_id), 0u);
    CHECK_EQ(uint32_t(identity_state.registry[79].palette_id), 80u);
    CHECK_STR(palette_state.palname, "P080");
}

// Past 512 distinct names every baby reverts to stock colours; a duplicate found after
// the registry filled up still counts as a duplicate.
TEST_CASE(the_513th_distinct_baby_turns_custom_palettes_off) {
    std::vector<File> files = {bitmap("Rose"), bitmap("Lagoon")};
    for (int i = 1; i <= 514; ++i) {
        char id[8];
        std::snprintf(id, sizeof id, "%03d", i);
        const char *palette = i == 1 ? "Rose" : i == 2 ? "Lagoon" : "";
        files.push_back(save_file(std::string("N") + id + ".baby", uint16_t(i), std::string("N") + id, palette));
    }
    files.push_back(save_file("N515 again.baby", 515, "n001"));
    const std::string trace = run_index(lay_out(files));
    CHECK_STR(trace, std::string(loaded) + loaded + "Save index exceeded limit; custom matching disabled\r\n");
    check_counters({512, 515, 0, 1, 2, 510, 2, 2});
    uint32_t custom_left = 0;
    for (uint32_t i = 0; i < identity_state.registry_count; ++i) custom_left += identity_state.registry[i].palette_id;
    CHECK_EQ(custom_left, 0u);
    CHECK_STR(identity_state.registry[0].name, "N001");
    CHECK_EQ(uint32_t(identity_state.registry[0].ambiguous), 1u);
    CHECK_STR(identity_state.registry[1].palette_name, "Lagoon");
    CHECK_STR(identity_state.registry[511].name, "N512");
}

// The sample saves of the demo game folder, laid out from their description: the trace
// of the pass must match the expected text byte for byte, and the report lists the babies.
TEST_CASE(sample_saves_give_the_expected_trace_and_report) {
    const std::string description = read_file(CW_SOURCE_DIR "/samples/samples.txt");
    std::vector<File> files;
    std::string error;
    CHECK(fixture_writer::parse(description, files, error));
    CHECK_STR(error, "");
    const std::string root = lay_out(files);
    const std::string expected = read_file(CW_SOURCE_DIR "/tests/data/identity_sample_trace.txt");
    CHECK_STR(run_index(root), expected);
    check_counters({5, 6, 1, 1, 0, 1, 3, 3});

    std::strcpy(entry_state.logpath, (root + "Chromaweavers.log").c_str());
    flushlog("Sample index");
    const std::string log = read_file(entry_state.logpath);
    std::string babies;
    for (size_t at = log.find("Baby: "); at != std::string::npos; at = log.find("Baby: ", at + 1))
        babies += log.substr(at, log.find("\r\n", at) + 2 - at);
    CHECK_STR(babies, "Baby: Bella [save word 257] => Rose\r\n"
                      "Baby: Bob [save word 258] => ambiguous / stock\r\n"
                      "Baby: Daisy Mae [save word 260] => stock\r\n"
                      "Baby: eDDIE [save word 261] => stock\r\n"
                      "Baby: fern [save word 262] => Mint\r\n");
    CHECK(log.find("\r\nLast loaded palette: Mint\r\n") != std::string::npos);
    CHECK(log.find("\r\nDuplicate internal names: 1\r\n") != std::string::npos);
}

}  // namespace

int main() {
    work_root = make_work_folder("cw_identity_saves_");
    trace_file = work_root + "\\trace.txt";
    std::strcpy(trace_log_state.startup_path, trace_file.c_str());
    trace_log_state.fallback_path[0] = '\0';
    for (uint32_t i = 0; i < 256; ++i) palette_state.stock[i] = 0x00400000u | i;
    if (!watch_file_opens()) std::printf("file opens are not recorded\n");
    const int result = harness::run_all();
    remove_tree(work_root);
    return result;
}
