// End to end: the check tool and a real start-up of the module in the same game folder
// must agree. Each case lays out a folder, runs Chromaweavers-check over it (tab-separated
// findings), then runs the game with the module on a scene that draws every toy, and
// compares the tool's findings with the module's trace and log: the save index's lines in
// order with the files they name, the bitmap read for each palette (and so the palette ids,
// which are given one per loaded bitmap), the registry the log lists, each toy's lines and
// log entry, a texture matched to the palette id the tool gave, the build gate with its
// entry diagnostic, the texture group, the night palette. The tool must leave the folder
// as it found it.
// Arguments: the tool, the built game folder, the folder of the game's variants, the folder
// of the companion's builds, the folder of the drawable scene toys, the README (whose sample
// output must be the tool's).
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../../tools/bmp_writer.h"
#include "../../tools/fixture_writer.h"
#include "../../src/patching/recognition_digest.h"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include "stb_image.h"
#include "harness.h"
#include "pe_reader.h"
#include "scene_shots.h"
#include "test_files.h"

namespace {

std::string tool;
std::string game_folder;
std::string variants;
std::string companions;
std::string scene_toys;
std::string readme_file;
std::string work_root;
int folder_serial = 0;

constexpr char loaded[] = "Custom BMP color table loaded (no image pixels read)";
constexpr char toyz[] = "Resource\\Toyz\\";

struct Row {
    std::string section, subject, severity, result, reason, palette;
    uint32_t id;
    std::string detail;
};

struct Run {
    DWORD tool_status;
    std::vector<Row> rows;
    DWORD game_status;
    std::vector<std::string> trace;   // lines without their CR LF
    std::string log;
    bool drawn;                       // the scene drew the toys and garments
};

std::vector<std::string> split(const std::string &text, const std::string &separator) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + separator.size())
        parts.push_back(text.substr(from, at - from));
    if (from < text.size()) parts.push_back(text.substr(from));
    return parts;
}

std::vector<Row> parse_tsv(const std::string &text) {
    std::vector<Row> rows;
    std::vector<std::string> lines = split(text, "\n");
    for (size_t i = 1; i < lines.size(); ++i) {
        std::string line = lines[i];
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::vector<std::string> f = split(line + "\t", "\t");
        if (f.size() != 8) {
            std::printf("  malformed tool row: %s\n", line.c_str());
            ++harness::current_failures;
            continue;
        }
        rows.push_back({f[0], f[1], f[2], f[3], f[4], f[5], uint32_t(std::stoul(f[6])), f[7]});
    }
    return rows;
}

std::vector<const Row *> section_rows(const Run &r, const char *section) {
    std::vector<const Row *> rows;
    for (const Row &row : r.rows)
        if (row.section == section) rows.push_back(&row);
    return rows;
}

const Row *find_row(const Run &r, const char *section, const std::string &subject) {
    for (const Row &row : r.rows)
        if (row.section == section && row.subject == subject) return &row;
    return nullptr;
}

bool starts_with(const std::string &s, const std::string &prefix) { return s.rfind(prefix, 0) == 0; }

std::string folded(std::string s) {
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return s;
}

// Everything under a folder: names, sizes and write times.
std::string snapshot(const std::string &folder) {
    std::string out;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        out += name + ":" + std::to_string(found.nFileSizeLow) + ":" + std::to_string(found.ftLastWriteTime.dwLowDateTime) + "\n";
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) out += snapshot(folder + "\\" + name);
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return out;
}

// The tool over the folder; it must leave the folder as it found it. Every note, problem
// and summary row gives scripts a reason code.
Run run_tool(const std::string &folder) {
    Run r{};
    const std::string before = snapshot(folder);
    const std::string out = work_root + "\\tool_output" + std::to_string(folder_serial) + ".txt";
    r.tool_status = run_program("\"" + tool + "\" --format tsv \"" + folder + "\"", work_root, out);
    r.rows = parse_tsv(read_file(out));
    CHECK_STR(snapshot(folder), before);
    for (const Row &row : r.rows)
        if (row.reason.empty() && (row.severity != "ok" || row.section == "summary")) {
            std::printf("    no reason: %s %s %s\n", row.section.c_str(), row.subject.c_str(), row.result.c_str());
            CHECK(false);
        }
    return r;
}

// Then the game with the module on `scene`.
void run_game_on(Run &r, const std::string &folder, const std::string &scene) {
    CHECK(write_file(folder + "\\scenes\\check.scene", scene));
    r.game_status = run_game(folder, "scenes\\check.scene");
    if (r.game_status != 0) std::printf("  game: %s\n", read_file(folder + "\\game_output.txt").c_str());
    r.trace = split(read_file(folder + "\\Chromaweavers_startup.txt"), "\r\n");
    r.log = read_file(folder + "\\Chromaweavers.log");
}

// A toy file the scene draws: every toy the tool lists but the module's files, the
// companion and folders, which offer the game no sprite.
bool drawn(const Row &row) {
    const std::string name = folded(row.subject);
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".toy") == 0 && name.find('\\') == std::string::npos &&
           row.result != "live" && row.result != "passive" && row.result != "not a module" && row.result != "folder";
}

// A garment file the scene dresses a baby in: every .clo file the game can read, and a
// folder named like one, whose name a garment of the game's own file carries.
bool worn(const Row &row) {
    const std::string name = folded(row.subject);
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".clo") == 0 && row.subject != "Huge.clo";
}

// The companion's paint in a toy scene: a square of one index in the colours of a palette,
// clear of the toys and babies.
constexpr int paint_left = 600, paint_top = 440, paint_size = 32;
constexpr uint32_t paint_index = 100;
constexpr char paint_palette[] = "Rose";

const Row *bridge_row(const Run &r) { return find_row(r, "toys", "palette bridge"); }

// A scene that shows day and night frames of every drawn toy, with a texture of `texture`
// (a palette picture under Resource\Textures, or empty) given to the first one once all
// toys were drawn; the first day frame is written out (shot 1) for the colour check.
std::string toy_scene(const Run &r, const std::string &texture) {
    std::string scene = "stage 640 480 147\n";
    int n = 0;
    for (const Row *row : section_rows(r, "toys")) {
        if (!drawn(*row)) continue;
        scene += "toy t" + std::to_string(n) + " " + std::to_string(20 + 60 * (n % 10)) + " " +
                 std::to_string(20 + 60 * (n / 10)) + " " + row->subject + "\n";
        ++n;
    }
    // One baby for each garment file, in folder order, each drawn after every toy.
    int g = 0;
    for (const Row *row : section_rows(r, "garments")) {
        if (!worn(*row)) continue;
        const std::string id = "g" + std::to_string(g);
        scene += "baby " + id + " " + std::to_string(20 + 70 * (g % 8)) + " " + std::to_string(300 + 100 * (g / 8)) +
                 " Daisy Mae\ndress " + id + " " + (row->result == "folder" ? "Vest.clo " : "") + row->subject + "\n";
        ++g;
    }
    // A prop drawn last, at the end of whose draw the companion paints: its palette set takes
    // the next palette id after every toy and garment.
    if (bridge_row(r))
        scene += "sprite holder " + std::to_string(paint_left) + " " + std::to_string(paint_top) + " block\npaint holder " +
                 std::to_string(paint_left) + " " + std::to_string(paint_top) + " " + std::to_string(paint_size) + " " +
                 std::to_string(paint_size) + " solid " + std::to_string(paint_index) + " " + paint_palette + "\n";
    scene += "frame\n" + shot_lines(1);
    if (!texture.empty() && n > 0) scene += "texture t0 4 4 Resource\\Textures\\" + texture + ".bmp\nframe 2\n";
    if (n > 0) scene += "night on\nframe 2\nnight off\nframe\n";
    return scene;
}

Run run_both(const std::string &folder, bool draw_toys, const std::string &texture = "") {
    Run r = run_tool(folder);
    run_game_on(r, folder, draw_toys ? toy_scene(r, texture) : "");
    r.drawn = draw_toys;
    return r;
}

// The trace lines from the first after `after` up to the one before `until`.
std::vector<std::string> between(const std::vector<std::string> &trace, const std::string &after,
                                 const std::string &until) {
    std::vector<std::string> lines;
    bool in = false;
    for (const std::string &line : trace) {
        if (in && line == until) break;
        if (in) lines.push_back(line);
        if (line == after) in = true;
    }
    return lines;
}

// The line load_palette_file traces for a bitmap refused for `reason`; empty when no
// bitmap was read.
std::string bitmap_line(const std::string &reason) {
    if (reason == "bitmap-missing" || reason == "bitmap-unopened" || reason == "bitmap-folder")
        return "Custom BMP could not be opened";
    if (reason == "bitmap-short") return "Custom BMP header read failed";
    if (starts_with(reason, "bmp-")) return "Custom BMP color table invalid";
    return "";
}

// The palette id a save's finding says its palette took ("palette id N", or "takes id N"
// when another save or a full registry turns it off again).
uint32_t id_in(const std::string &detail) {
    for (const char *words : {"palette id ", "takes id "}) {
        const size_t at = detail.find(words);
        if (at != std::string::npos) return uint32_t(std::stoul(detail.substr(at + std::strlen(words))));
    }
    return 0;
}

void check_lines(const std::vector<std::string> &actual, const std::vector<std::string> &want, const char *what) {
    const bool same = actual.size() == want.size() &&
                      std::equal(actual.begin(), actual.end(), want.begin(),
                                 [](const std::string &a, const std::string &b) { return folded(a) == folded(b); });
    CHECK(same);
    if (same) return;
    std::printf("    %s: the module traced\n", what);
    for (const std::string &l : actual) std::printf("      %s\n", l.c_str());
    std::printf("    the tool's findings imply\n");
    for (const std::string &l : want) std::printf("      %s\n", l.c_str());
}

// The save index: the trace lines of the pass, in order, are the ones the tool's findings
// imply; the k-th bitmap loaded gives palette id k; the registry the log lists holds the
// babies the tool says are registered, with their palettes.
void agree_saves(const Run &r, uint32_t &loads) {
    std::vector<std::string> want;
    std::vector<const Row *> registered;
    bool full = false;
    for (const Row *row : section_rows(r, "saves")) {
        const std::string &res = row->result, &why = row->reason, &file = row->subject;
        if (res == "none") want.push_back("No adopted saves found");
        // A palette id, given when the bitmap loaded, also to a baby that cannot show it;
        // the detail gives the same id.
        if (row->id != 0) {
            want.push_back(loaded);
            CHECK_EQ(row->id, ++loads);
            CHECK_EQ(id_in(row->detail), row->id);
        }
        CHECK(res != "custom" || row->id != 0);
        if (res == "no palette") {
            if (!bitmap_line(why).empty()) want.push_back(bitmap_line(why));
            want.push_back("Palette assignment failed: " + file);
        }
        if (res == "refused" && starts_with(why, "section-")) want.push_back("Palette section rejected: " + file);
        if (res == "refused" && !starts_with(why, "section-")) want.push_back("Save header rejected: " + file);
        if (res == "not read" && why != "module-stops") want.push_back("Save read failed: " + file);
        full = full || why == "registry-full";
        if (res == "custom" || res == "stock" || res == "no palette" || (res == "refused" && starts_with(why, "section-")))
            registered.push_back(row);
    }
    if (full) want.push_back("Save index exceeded limit; custom matching disabled");
    check_lines(between(r.trace, "GetLoadInfo reached", "Stock palette ready; adopted save index built"), want,
                "save index");

    std::vector<std::string> babies;
    for (const std::string &line : split(r.log, "\r\n"))
        if (starts_with(line, "Baby: ")) babies.push_back(line);
    CHECK_EQ(babies.size(), registered.size());
    for (size_t i = 0; i < babies.size() && i < registered.size(); ++i) {
        const Row &row = *registered[i];
        const std::string shown = row.reason == "same-name" ? "ambiguous / stock" : row.result == "custom" ? row.palette : "stock";
        const std::string name = babies[i].substr(6, babies[i].find(" [save word ") - 6);
        const bool same = (starts_with(row.detail, name + " => ") || starts_with(row.detail, name + ":") ||
                           starts_with(row.detail, name + ",")) &&
                          babies[i].substr(babies[i].find("] => ") + 5) == shown;
        if (!same) std::printf("    log %s, tool %s %s\n", babies[i].c_str(), row.subject.c_str(), row.detail.c_str());
        CHECK(same);
    }
}

// The toys and the garments: the lines each resolution traces and the log's entry for it.
void agree_toys(const Run &r, const std::string &folder, uint32_t &loads) {
    const std::string log = folded(r.log);   // the log's entries are matched in any letter case
    std::vector<std::string> want;
    for (const Row *row : section_rows(r, "toys")) {
        if (!drawn(*row) && row->result != "unopened") continue;
        const std::string path = folder + "\\" + toyz + row->subject;
        const std::string &res = row->result, &why = row->reason;
        if (res == "unopened") want.push_back("Toy sidecar could not be opened: " + folder + "\\" + row->subject);
        if (res == "custom") {
            want.push_back(loaded);
            want.push_back("Custom toy: " + path + " => " + row->palette);
            CHECK_EQ(row->id, ++loads);
        }
        if (res == "no palette") {
            if (!bitmap_line(why).empty()) want.push_back(bitmap_line(why));
            want.push_back("Toy palette failed: " + row->palette);
        }
        if (res == "refused" && starts_with(why, "sidecar-"))
            want.push_back("Toy sidecar rejected: " + folder + "\\Resource\\Palettes\\" + row->subject + ".palette.txt");
        if (res == "not read" && starts_with(why, "load-")) want.push_back("Toy file not read: " + path);
        if (res == "custom" || res == "stock" || res == "refused" || res == "no palette" || res == "not read") {
            const std::string entry = "Toy: " + path + (res == "custom" ? " => custom" : " => stock or unresolved");
            const bool listed = log.find(folded(entry) + "\r\n") != std::string::npos;
            if (!listed) std::printf("    log lacks %s\n", entry.c_str());
            CHECK(listed);
        }
    }
    // Without clothing the module reads no garment.
    const Row *clothing = find_row(r, "game", "clothing");
    const Row *circle = find_row(r, "companion", "clothing circle handler at +0x0037202D");
    const bool dressed = clothing && clothing->result == "matches" && !(circle && circle->result == "taken");
    for (const Row *row : section_rows(r, "garments")) {
        if (!worn(*row) || !dressed) continue;
        const std::string &res = row->result, &why = row->reason, &name = row->subject;
        if (res == "custom") {
            want.push_back(loaded);
            want.push_back("Custom garment: " + name + " => " + row->palette);
            CHECK_EQ(row->id, ++loads);
        }
        if (res == "no palette") {
            if (!bitmap_line(why).empty()) want.push_back(bitmap_line(why));
            want.push_back("Garment palette failed: " + name + " => " + row->palette);
        }
        if ((res == "not read" && starts_with(why, "load-")) || res == "folder")
            want.push_back("Garment file not read: " + name);
        // Names the rules refuse are never cached, so the log does not list them.
        const bool cached = res != "refused" || starts_with(why, "section-");
        const std::string entry = "Garment: " + name + (res == "custom" ? " => custom" : " => stock or unresolved");
        const bool listed = log.find(folded(entry) + "\r\n") != std::string::npos;
        if (listed != cached) std::printf("    log %s %s\n", cached ? "lacks" : "holds", entry.c_str());
        CHECK_EQ(listed, cached);
    }
    if (!dressed) CHECK(log.find("\r\ngarment: ") == std::string::npos);
    std::vector<std::string> actual;
    bool started = false;
    for (const std::string &line : r.trace) {
        started = started || starts_with(line, "Indexed custom texture hook") || starts_with(line, "Texture hook unavailable");
        if (started && (starts_with(line, "Toy ") || starts_with(line, "Custom toy: ") || starts_with(line, "Custom BMP") ||
                        starts_with(line, "Custom garment: ") || starts_with(line, "Garment ")))
            actual.push_back(line);
    }
    check_lines(actual, want, "toys and garments");
}

// The game build: the gate's verdict and its entry diagnostic, the game's palette, the
// texture group.
void agree_game(const Run &r) {
    const Row *build = find_row(r, "game", "build");
    const Row *stock = find_row(r, "game", "game palette");
    CHECK(build != nullptr && stock != nullptr);
    if (!build || !stock) return;
    const bool refused_line = r.log.find("Native entry signatures differ; no hooks installed") != std::string::npos;
    const bool unusable_line = std::find(r.trace.begin(), r.trace.end(), "Stock palette unavailable") != r.trace.end();
    CHECK_EQ(stock->result == "unusable", unusable_line);
    if (!unusable_line) CHECK_EQ(build->result == "refused", refused_line);
    for (const Row *row : section_rows(r, "game")) {
        if (!starts_with(row->subject, "entry: ") || row->result != "differs" || !refused_line) continue;
        // "expected AA BB / found CC DD[, a jump to 0x...]" against the module's diagnostic.
        const size_t e = row->detail.find("expected "), s = row->detail.find(" / found ");
        const std::string expected = row->detail.substr(e + 9, s - e - 9);
        const std::string found = row->detail.substr(s + 9, row->detail.find(',', s) - s - 9);
        const std::string address = row->subject.substr(row->subject.find(" at ") + 4);
        const auto at = std::find(r.trace.begin(), r.trace.end(), "Entry address: " + address);
        const bool shown = at != r.trace.end() && at + 1 != r.trace.end() &&
                           *(at + 1) == "Expected / actual bytes: " + expected + "  / " + found + " ";
        if (!shown) std::printf("    the trace lacks the diagnostic of %s: %s\n", address.c_str(), row->detail.c_str());
        CHECK(shown);
        const size_t jump = row->detail.find("a jump to ");
        if (jump != std::string::npos)
            CHECK(std::find(r.trace.begin(), r.trace.end(),
                            "Existing branch target: " + row->detail.substr(jump + 10, 10)) != r.trace.end());
    }
    const Row *clothing = find_row(r, "game", "clothing");
    const Row *circle = nullptr;
    for (const Row *row : section_rows(r, "companion"))
        if (row->subject == "circle call" || row->subject == "clothing circle handler at +0x0037202D") circle = row;
    CHECK(clothing != nullptr);
    const auto traced = [&](const char *line) { return std::find(r.trace.begin(), r.trace.end(), line) != r.trace.end(); };
    const bool dressed = traced("Native clothing call sites installed");
    const bool undressed = traced("Clothing call sites unavailable; baseline renderer retained");
    const bool chained = traced("Verified Wigglings+ clothing circle handler chained (native frame preserved)");
    // The companion's circle handler: left alone, chained when the module knows it, or the
    // call site found taken, which leaves clothing to the game.
    const bool taken = circle && circle->result == "taken";
    if (clothing && clothing->result == "matches") {
        CHECK_EQ(dressed, !taken);
        CHECK_EQ(undressed && traced("Clothing conflict site: 0x0048D9EB"), taken);
        CHECK_EQ(chained, circle && circle->result == "chained");
    }
    if (clothing && clothing->result == "differs") CHECK(undressed);
    if (clothing && clothing->result == "not run") CHECK(!dressed && !undressed);
    // The high chair and the outlines.
    const Row *chair = find_row(r, "game", "high chair");
    const Row *outlines = find_row(r, "game", "outlines");
    CHECK(chair && outlines);
    if (chair && chair->result != "not run") {
        CHECK_EQ(traced("Shared filmstrip and pixel copy entry hooks installed"), chair->result == "matches");
        CHECK_EQ(traced("Shared foreground hooks unavailable"), chair->result == "differs");
    }
    if (outlines && outlines->result != "not run") {
        CHECK_EQ(traced("Native outline ownership call sites installed"), outlines->result == "matches");
        CHECK_EQ(traced("Outline ownership call sites unavailable; previous renderer retained"),
                 outlines->result == "differs");
    }
    // The camera: its hooks when the DIB call and the draw entry match, then each block.
    const Row *camera = find_row(r, "game", "camera");
    const Row *dib = find_row(r, "game", "camera: call of the routine making the camera's bitmap at 0x004F67D6");
    const Row *draw = find_row(r, "game", "camera: camera draw routine at 0x004F66FB");
    const Row *selection = find_row(r, "game", "camera: photo subject selection loop at 0x00505996");
    const Row *sprite = find_row(r, "game", "camera: camera sprite call at 0x004F67C4");
    CHECK(camera && dib && draw && selection && sprite);
    if (camera && dib && draw && selection && sprite && camera->result != "not run") {
        const bool hooks = dib->result == "matches" && draw->result == "matches";
        CHECK_EQ(traced("Native photo hooks installed (direct RGB camera return)"), hooks);
        CHECK_EQ(traced("Native photo hooks unavailable"), !hooks);
        CHECK_EQ(traced("Native photo selection count fix installed"), hooks && selection->result == "matches");
        CHECK_EQ(traced("Camera sprite call wrapper installed"), hooks && sprite->result == "matches");
    }
    const Row *texture = find_row(r, "game", "texture");
    CHECK(texture != nullptr);
    if (!texture) return;
    const bool on = std::find(r.trace.begin(), r.trace.end(), "Indexed custom texture hook installed") != r.trace.end();
    const bool off = std::find(r.trace.begin(), r.trace.end(),
                               "Texture hook unavailable; native texture loading retained") != r.trace.end();
    CHECK_EQ(texture->result == "matches", on);
    CHECK_EQ(texture->result == "differs", off);
}

uint32_t log_value(const std::string &log, const std::string &label) {
    const size_t at = log.find("\r\n" + label);
    return at == std::string::npos ? 0xFFFFFFFFu : uint32_t(std::stoul(log.substr(at + 2 + label.size())));
}

// At night the module uses night palettes only for the companion build the tool knows.
void agree_night(const Run &r) {
    const Row *marker = find_row(r, "companion", "build marker at +0x0036B803");
    const Row *night = find_row(r, "companion", "night palette at +0x0036D100");
    CHECK(marker != nullptr && night != nullptr);
    if (!marker || !night) return;
    const bool known = marker->result == "matches" && night->result == "known";
    const uint32_t night_frames = log_value(r.log, "Wigglings+ nighttime frames: ");
    const uint32_t unknown = log_value(r.log, "Wigglings+ unknown-state fallback frames: ");
    if (known) CHECK(night_frames > 0 && night_frames != 0xFFFFFFFFu);
    else CHECK(night_frames == 0 && unknown > 0 && unknown != 0xFFFFFFFFu);
}

// A texture whose colour table is `palette` matches the first palette id the tool gave it.
void agree_texture(const Run &r, const std::string &palette) {
    uint32_t id = 0;
    for (const Row &row : r.rows)
        if ((row.section == "saves" || row.section == "toys") && row.palette == palette && id == 0)
            id = row.section == "saves" ? id_in(row.detail) : row.id;
    CHECK(id != 0);
    CHECK_EQ(log_value(r.log, "Last texture palette ID: "), id);
}

// The colours the module really shows in the first day frame, pixel by pixel, against what
// the tool's findings say: where a toy or garment the tool calls custom wrote the stage,
// its palette; where any other toy did, the game's colours; where a garment the tool calls
// stock did, its baby's; the companion's paint in its palette exactly when the tool says
// the bridge is reached, and the scenery there otherwise.
void agree_colours(const Run &r, const std::string &folder) {
    Image screen, stage, writers;
    const std::string shot = folder + "\\shot1";
    const bool read = read_bmp(shot + "_screen.bmp", screen) && read_bmp(shot + "_stage.bmp", stage) &&
                      read_bmp(shot + "_writers.bmp", writers);
    CHECK(read);
    if (!read || screen.width != stage.width || screen.height != stage.height) return;
    // Palettes by actor number (toys first, then the babies) and by dress line.
    std::vector<std::vector<uint32_t>> actors(1), dresses(1);
    std::vector<std::string> names(1);
    const auto custom = [&](const Row &row) {
        return row.result == "custom" ? palette_of(folder, row.palette) : std::vector<uint32_t>();
    };
    for (const Row *row : section_rows(r, "toys"))
        if (drawn(*row)) {
            actors.push_back(custom(*row));
            names.push_back(row->subject);
        }
    std::vector<uint32_t> baby;
    for (const Row *row : section_rows(r, "saves"))
        if (starts_with(row->detail, "Daisy Mae")) baby = custom(*row);
    for (const Row *row : section_rows(r, "garments"))
        if (worn(*row)) {
            actors.push_back(baby);
            dresses.push_back(custom(*row));
            names.push_back(row->subject);
        }
    const Row *bridge = bridge_row(r);
    const std::vector<uint32_t> paint = palette_of(folder, paint_palette);
    const bool painted = bridge && bridge->result == "reached";
    const std::vector<uint32_t> &live = stage.colours;
    std::vector<long> shown(names.size() + 1);   // pixels in a custom palette's own colours
    long wrong = 0;
    for (size_t p = 0; p < stage.pixels.size(); ++p) {
        const int x = int(p % size_t(stage.width)), y = int(p / size_t(stage.width));
        const uint32_t index = stage.pixels[p], actor = writer_actor(writers.pixels[p]),
                       dress = writer_dress(writers.pixels[p]);
        uint32_t want = live[index];
        const bool in_paint = bridge && x >= paint_left && x < paint_left + paint_size && y >= paint_top &&
                              y < paint_top + paint_size;
        // The scenery is no finding's: only what an actor wrote is compared, and the paint.
        if (!in_paint && (actor == 0 || actor >= actors.size())) continue;
        if (in_paint && painted) {
            want = paint.empty() ? 0xFFFFFFFFu : paint[paint_index];
        } else if (!in_paint && index >= 10 && index <= 245) {
            const size_t toys = actors.size() - dresses.size();
            const size_t d = actor > toys && dress >= 1 && dress < dresses.size() ? dress : 0;
            const std::vector<uint32_t> &own = d && !dresses[d].empty() ? dresses[d] : actors[actor];
            if (!own.empty()) want = own[index];
            if (!own.empty() && want != live[index] && (d || actor <= toys)) ++shown[d ? toys + d : actor];
        }
        if (screen.pixels[p] == want) continue;
        if (wrong++ < 5)
            std::printf("    (%d,%d): actor %u, garment %u, index %u: %06X on the screen, %06X after the tool\n", x, y,
                        actor, dress, index, screen.pixels[p], want);
    }
    CHECK_EQ(wrong, 0L);
    // Each custom toy and garment the tool names showed its own colours.
    for (size_t k = 1; k < names.size(); ++k) {
        const size_t toys = actors.size() - dresses.size();
        const bool own = k <= toys ? !actors[k].empty() : !dresses[k - toys].empty();
        if (own && shown[k] == 0) std::printf("    %s shows none of its palette's colours\n", names[k].c_str());
        CHECK(!own || shown[k] > 0);
    }
}

// The module's copies: the one the tool calls live goes live, and each one it calls passive
// says in the trace that the live one is active.
void agree_modules(const Run &r, const std::string &folder) {
    const Row *live = nullptr;
    for (const Row *row : section_rows(r, "toys"))
        if (row->result == "live") live = row;
    if (!live) {
        CHECK(r.trace.size() <= 1);   // no module: no trace
        return;
    }
    const std::string toys = folder + "\\" + toyz;
    for (const Row *row : section_rows(r, "toys")) {
        if (row->result != "passive") continue;
        const std::string line = "Chromaweavers is already active from " + toys + live->subject + "; its copy " + toys +
                                 row->subject + " ";
        const bool traced = std::any_of(r.trace.begin(), r.trace.end(),
                                        [&](const std::string &l) { return starts_with(folded(l), folded(line)); });
        if (!traced) std::printf("    the trace lacks: %s\n", line.c_str());
        CHECK(traced);
    }
    CHECK(std::none_of(r.trace.begin(), r.trace.end(), [&](const std::string &l) {
        return starts_with(folded(l), folded("Chromaweavers is already active from " + toys + live->subject + "; its copy " +
                                             toys + live->subject));
    }));
}

void agree(const Run &r, const std::string &folder, const std::string &texture) {
    CHECK_EQ(r.game_status, 0u);
    agree_game(r);
    const Row *stock = find_row(r, "game", "game palette");
    const Row *build = find_row(r, "game", "build");
    if (!stock || stock->result != "usable") return;
    uint32_t loads = 0;
    agree_saves(r, loads);
    if (!build || build->result != "known") return;
    agree_modules(r, folder);
    if (!r.drawn) return;
    agree_toys(r, folder, loads);
    agree_colours(r, folder);
    if (find_row(r, "companion", "Wigglings+.toy") == nullptr) agree_night(r);
    if (!texture.empty()) agree_texture(r, texture);
}

std::string fresh_copy(const std::string &from) {
    const std::string folder = work_root + "\\game" + std::to_string(++folder_serial);
    CHECK(copy_game_folder(from, folder));
    return folder;
}

bool put(const std::string &file, const std::vector<uint8_t> &bytes) { return write_file(file, bytes); }
bool put(const std::string &file, const std::string &text) { return write_file(file, text); }

std::vector<uint8_t> bytes_of(const std::string &s) { return {s.begin(), s.end()}; }

std::vector<uint8_t> file_bytes(const std::string &file) { return bytes_of(read_file(file)); }

std::vector<uint8_t> with_marker(std::vector<uint8_t> toy, const std::string &text, size_t pad_to = 0) {
    const std::string body = text + std::string(pad_to > text.size() ? pad_to - text.size() : 0, ' ');
    const std::string section = "\r\nChromaweavers-Toy-v1\r\n" + body + "\r\nEnd-Chromaweavers-Toy\r\n";
    toy.insert(toy.end(), section.begin(), section.end());
    return toy;
}

std::vector<uint8_t> bitmap(uint32_t colour, const bmp_writer::Options &o = {}, uint32_t count = 256) {
    const std::array<uint32_t, 256> table = fixture_writer::ramp(colour);
    return bmp_writer::make_bmp(table.data(), count, o);
}

std::vector<uint8_t> save(uint16_t word, const std::string &name, const std::string &palette = "") {
    return fixture_writer::save(word, name, palette);
}

// Every kind of problem the module meets in a game folder, besides the sample data.
void lay_out_problems(const std::string &g) {
    const std::string saves = g + "\\Adopted Wigglings\\", palettes = g + "\\Resource\\Palettes\\", toys = g + "\\Resource\\Toyz\\";
    // Palette bitmaps, one refused for each reason the reader has, and one it completes.
    std::vector<uint8_t> inside = bitmap(0x40A0C0, {.colours_used = 16}, 16);
    bmp_writer::put32(inside, 10, 14 + 40 + 16 * 4 - 1);
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> bitmaps = {
        {"Deep.bmp", bitmap(0x2040F0, {.bit_count = 24}, 0)},
        {"Rle.bmp", bitmap(0x2080F0, {.compression = 1})},
        {"Four.bmp", bitmap(0x20F080, {.bit_count = 4, .colours_used = 16}, 16)},
        {"Many.bmp", bitmap(0x80F020, {.colours_used = 257}, 257)},
        {"Inside.bmp", inside},
        {"Os2.bmp", bitmap(0xF02080, {.header_size = 12})},
        {"Tiny.bmp", std::vector<uint8_t>(53, 'B')},
        {"Sixteen.bmp", bitmap(0xC0C040, {.colours_used = 16}, 16)},
        {"Rose old.bmp", file_bytes(palettes + "Rose.bmp")},
        {"Not nameable.v2.bmp", file_bytes(palettes + "Rose.bmp")},
    };
    for (const auto &b : bitmaps) CHECK(put(palettes + b.first, b.second));
    std::vector<uint8_t> huge = save(0x4242, "Huge", "Rose");
    huge.resize(0x100001, 0x0E);
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> save_files = {
        {"01 empty.baby", {}},
        {"02 three bytes.baby", bytes_of(std::string("\1\2A", 3))},
        {"03 blank.baby", save(3, " Ann", "Rose")},
        {"04 dot.baby", save(4, "Ann.")},
        {"05 colon.baby", save(5, "An:n", "Mint")},
        {"06 too big.baby", huge},
        {"07 bad section.baby", bytes_of(std::string("\7\7Fay\0body[Palette]\r\n\r\n", 23))},
        {"08 conflicting.baby", bytes_of(std::string("\x08\x08Gus\0[Palette]\nPink\n[Palette]\nBlue\n", 36))},
        {"09 deep.baby", save(9, "Hal", "Deep")},
        {"10 rle.baby", save(10, "Ida", "Rle")},
        {"11 four.baby", save(11, "Jo", "Four")},
        {"12 many.baby", save(12, "Kay", "Many")},
        {"13 inside.baby", save(13, "Lou", "Inside")},
        {"14 os2.baby", save(14, "Max", "Os2")},
        {"15 tiny.baby", save(15, "Ned", "Tiny")},
        {"16 sixteen.baby", save(16, "Ola", "Sixteen")},
        {"17 tab.baby", save(17, "Pa\tt", "Rose")},
        {"18 long.baby", save(18, std::string(80, 'q'), "Rose")},
        {"\xE6\x97\xA5\xE6\x9C\xAC.baby", save(19, "Kiku", "Lagoon")},
        {"20 fern again.baby", save(20, "FERN", "Rose")},
    };
    for (const auto &s : save_files) CHECK(put(saves + s.first, s.second));
    CHECK(make_folder(saves + "21 folder.baby"));
    // Toys the game can draw, each copied from a sample toy with a palette source that the
    // module refuses, or one that works past a sidecar it cannot open.
    const std::vector<uint8_t> boat = file_bytes(toys + "Boat.toy");
    const std::vector<uint8_t> kite = file_bytes(toys + "Kite.toy");
    std::vector<uint8_t> big = boat;
    big.resize(0x100000 + 100, 0);
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> toy_files = {
        {"Empty side.toy", kite},      {"Long side.toy", kite},        {"Two side.toy", kite},
        {"Folder side.toy", with_marker(boat, "[Palette]\r\nSunflower\r\n")},
        {"Lost palette.toy", kite},    {"Short text.toy", with_marker(boat, "[Palette]\n")},
        {"Far marker.toy", with_marker(boat, "[Palette]\r\nOrchid\r\n", 137)},
        {"Near marker.toy", with_marker(boat, "[Palette]\r\nOrchid\r\n", 136)},
        {"Clash marker.toy", with_marker(boat, "[Palette]\nA\n[Palette]\nB\n")},
        {"Big.toy", with_marker(big, "[Palette]\r\nOrchid\r\n")},
        {"Chromaweavers - Copy.toy", file_bytes(toys + "Chromaweavers.toy")},
    };
    for (const auto &t : toy_files) CHECK(put(toys + t.first, t.second));
    CHECK(copy_file(toys + "Duck.toy", toys + "Shadowed.toy"));   // its resource names Orchid
    CHECK(put(palettes + "Shadowed.toy.palette.txt", "[Palette]\r\nMint\r\n"));
    for (const char *name : {"TwoSections.toy", "Resource1024.toy"})
        CHECK(copy_file(scene_toys + "\\" + name, toys + name));
    CHECK(put(palettes + "Empty side.toy.palette.txt", ""));
    CHECK(put(palettes + "Long side.toy.palette.txt", std::string(513, ' ')));
    CHECK(put(palettes + "Two side.toy.palette.txt", "[Palette]\r\nMint\r\n[Palette]\r\nRose\r\n"));
    CHECK(make_folder(palettes + "Folder side.toy.palette.txt"));
    CHECK(put(palettes + "Lost palette.toy.palette.txt", "[Palette]\r\nNowhere\r\n"));
    // Garments the game can dress a baby in, whose palettes the module refuses, and files
    // no garment can be found by.
    const std::string clothes = g + "\\Resource\\Clothes\\";
    const std::string body = "flat 0 1 2\r\ncolour 46 22\r\n";
    std::string huge_text = body;
    while (huge_text.size() <= 0x100000) huge_text += "# " + std::string(78, '-') + "\r\n";
    const std::vector<std::pair<std::string, std::string>> garments = {
        {"Lost.clo", body + "[Palette]\r\nNowhere\r\n"},
        {"Clash.clo", body + "[Palette]\r\nMint\r\n[Palette]\r\nRose\r\n"},
        {"Blank.clo", body + "[Palette]\r\n\r\n"},
        {"Deep.clo", body + "[Palette]\r\nDeep\r\n"},
        {"Lagoon_hat.clo", body + "[Palette]\r\nLagoon\r\n"},
        {".Dotty.clo", body + "[Palette]\r\nRose\r\n"},
        {"Huge.clo", huge_text + "[Palette]\r\nRose\r\n"},
        {"notes.txt", "[Palette]\r\nRose\r\n"},
    };
    for (const auto &garment : garments) CHECK(put(clothes + garment.first, garment.second));
    // Folders named like the files the module reads (Cobalt.bmp, which Blocks.toy names, among
    // them), and sidecars no toy uses: one of no toy, one named after the toy without ".toy".
    CHECK(DeleteFileW(long_path(palettes + "Cobalt.bmp").c_str()));
    for (const std::string &name : {palettes + "Cobalt.bmp", clothes + "Folder.clo", toys + "Crib.toy",
                                     saves + "22 folder.baby"})
        CHECK(make_folder(name));
    CHECK(put(palettes + "Ghost.toy.palette.txt", "[Palette]\r\nRose\r\n"));
    CHECK(put(palettes + "Kite.palette.txt", "[Palette]\r\nRose\r\n"));
    // A companion whose night palette is another one.
    CHECK(copy_file(companions + "\\unknown-palette\\Wigglings+.toy", toys + "Wigglings+.toy"));
}

TEST_CASE(the_sample_folder_agrees) {
    const std::string folder = fresh_copy(game_folder);
    const Run r = run_both(folder, true, "Orchid");
    CHECK_EQ(r.tool_status, 1u);   // the sample data holds two babies of one name and a missing palette
    agree(r, folder, "Orchid");
    CHECK(find_row(r, "companion", "night palette at +0x0036D100") != nullptr &&
          find_row(r, "companion", "night palette at +0x0036D100")->result == "known");
    // Nothing here is worth a note: the released companion leaves the circle call alone and
    // is no toy to draw; the module goes live and the companion reaches its bridge.
    for (const Row &row : r.rows) {
        if (row.severity == "note") std::printf("    note: %s %s\n", row.subject.c_str(), row.detail.c_str());
        CHECK(row.severity != "note");
    }
    const Row *circle = find_row(r, "companion", "circle call");
    CHECK(circle && circle->result == "untouched" && circle->severity == "ok");
    CHECK(find_row(r, "toys", "Wigglings+.toy") == nullptr);
    const Row *module = find_row(r, "toys", "Chromaweavers.toy");
    CHECK(module && module->result == "live");
    CHECK(bridge_row(r) && bridge_row(r)->result == "reached");
    // Two babies of one name show the game's colours, though the first one's palette takes
    // an id: the columns say what the detail says.
    const Row *bob = find_row(r, "saves", "Bob.baby");
    CHECK(bob && bob->result == "stock" && bob->severity == "problem" && bob->reason == "same-name" && bob->id == 2 &&
          bob->palette == "Lagoon" && bob->detail.find("takes id 2") != std::string::npos &&
          bob->detail.find("neither baby shows a palette") != std::string::npos);
}

TEST_CASE(a_folder_with_every_kind_of_problem_agrees) {
    const std::string folder = fresh_copy(game_folder);
    lay_out_problems(folder);
    const Run r = run_both(folder, true, "Rose");
    CHECK_EQ(r.tool_status, 1u);
    agree(r, folder, "Rose");
    // Each refusal the reader has, named by its reason.
    for (const auto &[file, reason] : std::vector<std::pair<std::string, std::string>>{
             {"Deep.bmp", "bmp-not-8bit"}, {"Rle.bmp", "bmp-compressed"}, {"Four.bmp", "bmp-not-8bit"},
             {"Many.bmp", "bmp-too-many-colours"}, {"Inside.bmp", "bmp-table-in-pixels"},
             {"Os2.bmp", "bmp-header-size"}, {"Tiny.bmp", "bitmap-short"}, {"Rose old.bmp", ""},
             {"Not nameable.v2.bmp", "not-nameable"}}) {
        const Row *row = find_row(r, "palettes", file);
        CHECK(row != nullptr);
        if (row) CHECK_STR(row->reason, reason);
    }
    const Row *sixteen = find_row(r, "palettes", "Sixteen.bmp");
    CHECK(sixteen && sixteen->detail.find("entries 16 to 255 (240) come from the game's palette") != std::string::npos);
    for (const auto &[file, reason] : std::vector<std::pair<std::string, std::string>>{
             {"Empty side.toy", "sidecar-empty"}, {"Long side.toy", "sidecar-too-big"},
             {"Two side.toy", "sidecar-section-conflict"}, {"Short text.toy", "marker-text-length"},
             {"Far marker.toy", "marker-no-begin"}, {"Near marker.toy", "marker-text-length"},
             {"Clash marker.toy", "marker-section-conflict"}, {"Big.toy", "load-too-big"},
             {"TwoSections.toy", "resource-section-several"}, {"Resource1024.toy", "resource-size"},
             {"Chromaweavers.toy", "module-copy"}, {"Lost palette.toy", "bitmap-missing"},
             {"Blocks.toy", "bitmap-folder"}, {"Crib.toy", "folder"},
             {"Resource\\Palettes\\Ghost.toy.palette.txt", "sidecar-unused"},
             {"Resource\\Palettes\\Kite.palette.txt", "sidecar-unused"}}) {
        const Row *row = find_row(r, "toys", file);
        CHECK(row != nullptr);
        if (row) CHECK_STR(row->reason, reason);
    }
    // "Chromaweavers - Copy.toy" loads first and goes live.
    const Row *live = find_row(r, "toys", "Chromaweavers - Copy.toy");
    CHECK(live && live->result == "live");
    const Row *kite = find_row(r, "toys", "Resource\\Palettes\\Kite.palette.txt");
    CHECK(kite && kite->detail.find("the sidecar of Kite.toy is Kite.toy.palette.txt") != std::string::npos);
    for (const auto &[section, name] : std::vector<std::pair<const char *, std::string>>{
             {"palettes", "Cobalt.bmp"}, {"garments", "Folder.clo"}, {"saves", "22 folder.baby"}, {"saves", "21 folder.baby"}}) {
        const Row *row = find_row(r, section, name);
        CHECK(row && row->result == "folder" && row->severity == "note");
    }
    const Row *shadowed = find_row(r, "toys", "Shadowed.toy");
    CHECK(shadowed && shadowed->palette == "Mint" &&
          shadowed->detail.find("its sidecar comes first, so its PALETTE resource is not read") != std::string::npos);
    const Row *unopened = find_row(r, "toys", "Resource\\Palettes\\Folder side.toy.palette.txt");
    CHECK(unopened && unopened->reason == "sidecar-unopened");
    const Row *japanese = find_row(r, "saves", "\xE6\x97\xA5\xE6\x9C\xAC.baby");
    CHECK(japanese && japanese->result == "custom");
    for (const auto &[file, reason] : std::vector<std::pair<std::string, std::string>>{
             {"Lost.clo", "bitmap-missing"}, {"Clash.clo", "section-conflict"}, {"Blank.clo", "section-empty-name"},
             {"Deep.clo", "bmp-not-8bit"}, {"Lagoon_hat.clo", ""}, {".Dotty.clo", "name-leading-dot"},
             {"Huge.clo", "load-too-big"}, {"notes.txt", "not-clo"}}) {
        const Row *row = find_row(r, "garments", file);
        CHECK(row != nullptr);
        if (row) CHECK_STR(row->reason, reason);
    }
}

// The sample folder without its problems: the second save of a shared name and the one
// whose palette is missing.
std::string clean_copy() {
    const std::string folder = fresh_copy(game_folder);
    for (const char *save : {"Bobby the Second.baby", "Eddie.baby"})
        CHECK(DeleteFileW(long_path(folder + "\\Adopted Wigglings\\" + save).c_str()));
    return folder;
}

// The companion's circle handler: the build the module knows is chained and keeps
// clothing; another one takes the circle call too, and the module leaves clothing to the
// game, so the garments show their baby's colours.
TEST_CASE(companions_that_take_the_circle_call_agree) {
    for (const char *build : {"circle", "circle-other"}) {
        const std::string folder = clean_copy();
        CHECK(copy_file(companions + "\\" + build + "\\Wigglings+.toy", folder + "\\" + toyz + "Wigglings+.toy"));
        const bool known = std::strcmp(build, "circle") == 0;
        const Run r = run_both(folder, true);
        CHECK_EQ(r.tool_status, known ? 0u : 1u);
        const Row *circle = find_row(r, "companion", "clothing circle handler at +0x0037202D");
        CHECK(circle && circle->result == (known ? "chained" : "taken") &&
              circle->severity == (known ? "ok" : "problem"));
        const Row *hat = find_row(r, "garments", "Sunhat.clo");
        CHECK(hat && hat->result == (known ? "custom" : "stock"));
        agree(r, folder, "");
    }
}

// The module is known by what it is, whatever its file is called. The first of its copies
// in the game's load order goes live and the others hand the palette bridge's calls on to
// it; the companion finds the bridge by the name Chromaweavers.toy.
TEST_CASE(the_module_is_known_by_what_it_is) {
    struct Layout {
        std::vector<std::string> files;
        const char *live;
        const char *bridge;
        DWORD status;
    };
    const Layout layouts[] = {
        {{"CW.toy"}, "CW.toy", "unreached", 0},
        {{"Chromaweavers.toy", "Zz copy.toy"}, "Chromaweavers.toy", "reached", 0},
        {{"Chromaweavers.toy", "Chromaweavers - Copy.toy"}, "Chromaweavers - Copy.toy", "reached", 0},
    };
    for (const Layout &l : layouts) {
        const std::string folder = clean_copy();
        const std::string toys = folder + "\\" + toyz;
        const std::vector<uint8_t> module = file_bytes(toys + "Chromaweavers.toy");
        CHECK(DeleteFileW(long_path(toys + "Chromaweavers.toy").c_str()));
        for (const std::string &name : l.files) CHECK(put(toys + name, module));
        const Run r = run_both(folder, true);
        CHECK_EQ(r.tool_status, l.status);
        uint32_t passive = 0;
        for (const Row *row : section_rows(r, "toys")) {
            passive += row->result == "passive" && row->reason == "module-copy";
            CHECK(row->result != "missing" && row->result != "not read");
        }
        CHECK_EQ(passive, uint32_t(l.files.size() - 1));
        const Row *live = find_row(r, "toys", l.live);
        CHECK(live && live->result == "live");
        CHECK(bridge_row(r) && bridge_row(r)->result == l.bridge);
        agree(r, folder, "");
        if (harness::current_failures) std::printf("    layout with %s live\n", l.live);
    }
}

// The 81st palette finds the table full and the 513th baby the registry: the tool says
// where each runs out, and the module's pass agrees line by line.
TEST_CASE(where_the_palette_ids_and_the_registry_run_out) {
    const std::string folder = fresh_copy(game_folder);
    const std::string saves = folder + "\\Adopted Wigglings\\", palettes = folder + "\\Resource\\Palettes\\";
    char name[32], palette[32];
    for (int i = 1; i <= 81; ++i) {
        std::snprintf(palette, sizeof palette, "P%03d", i);
        CHECK(put(palettes + palette + ".bmp", bitmap(0x010203u * uint32_t(i))));
        std::snprintf(name, sizeof name, "A%03d.baby", i);
        CHECK(put(saves + name, save(uint16_t(i), name, palette)));
    }
    for (int i = 82; i <= 520; ++i) {
        std::snprintf(name, sizeof name, "A%03d.baby", i);
        CHECK(put(saves + name, save(uint16_t(i), name)));
    }
    const Run r = run_both(folder, false);
    CHECK_EQ(r.tool_status, 1u);
    agree(r, folder, "");
    const Row *full = find_row(r, "saves", "A081.baby");
    CHECK(full && full->reason == "table-full" && full->detail.find("(the ids run out here)") != std::string::npos);
    uint32_t unregistered = 0;
    for (const Row *row : section_rows(r, "saves")) unregistered += row->reason == "registry-full" && row->result == "not registered";
    CHECK_EQ(unregistered, 520u - 512u + 6u);   // and the six sample saves that list after them
}

// The refused builds: the tool names the address and the bytes the module's diagnostic
// names, and the digests that differ.
TEST_CASE(refused_builds_name_the_address_and_the_bytes) {
    struct Build {
        const char *variant;
        const char *subject;
        const char *detail;
    };
    const Build builds[] = {
        {"badprologue", "entry: stage draw at 0x004F7687", "expected 55 8B EC 83 EC 78 / found 55 8B EC 83 EC 7C"},
        {"foreignjump", "entry: stage draw at 0x004F7687",
         "expected 55 8B EC 83 EC 78 / found E9 74 99 B0 0F 78, a jump to 0x10001000 outside Wigglings.exe"},
    };
    for (const Build &b : builds) {
        const std::string folder = fresh_copy(game_folder);
        CHECK(copy_file(variants + "\\" + b.variant + "\\Wigglings.exe", folder + "\\Wigglings.exe"));
        const Run r = run_both(folder, false);
        CHECK_EQ(r.tool_status, 1u);
        const Row *row = find_row(r, "game", b.subject);
        CHECK(row && row->result == "differs");
        if (row) CHECK_STR(row->detail, b.detail);
        const Row *build = find_row(r, "game", "build");
        CHECK(build && build->result == "refused");
        agree(r, folder, "");
    }
    // One byte of the conversion routine: the texture group differs, with both digests; the
    // digest of the file's bytes is computed here on its own.
    const std::string folder = fresh_copy(game_folder);
    const std::string exe = variants + "\\badconvert\\Wigglings.exe";
    CHECK(copy_file(exe, folder + "\\Wigglings.exe"));
    CHECK(copy_file(companions + "\\wrong-marker\\Wigglings+.toy", folder + "\\" + toyz + "Wigglings+.toy"));
    const Run r = run_both(folder, true);
    pe::File file;
    CHECK(file.load(exe.c_str()));
    const uint8_t *routine = file.at_va(0x4AD394, 807);
    CHECK(routine != nullptr);
    const Row *convert = find_row(r, "game", "texture: conversion routine at 0x004AD394");
    CHECK(convert && convert->result == "differs");
    if (routine && convert)
        CHECK_STR(convert->detail, "807 bytes, recognition digest 0x" +
                                       [&] {
                                           char h[16];
                                           std::snprintf(h, sizeof h, "%08X",
                                                         unsigned(wgdigest::recognition_digest(routine, 807)));
                                           return std::string(h);
                                       }() + ", expected 0x67CB999C");
    const Row *marker = find_row(r, "companion", "build marker at +0x0036B803");
    CHECK(marker && marker->result == "differs" &&
          marker->detail.find("/ found E8 78 F8 FF FF 8D 98 00 20 00 01") != std::string::npos);
    agree(r, folder, "");
}

// A group that stays off says what the player sees: here the high chair's, whose key-colour
// copy loop begins "sub esp,12" in place of "sub esp,8" (the game runs the same).
TEST_CASE(a_group_off_says_what_the_player_sees) {
    const std::string folder = clean_copy();
    const std::string exe = folder + "\\Wigglings.exe";
    pe::File file;
    CHECK(file.load(exe.c_str()));
    const long long at = file.offset_of_rva(0x4AC5D7 - file.image_base, 1);
    CHECK(at > 0 && file.bytes[size_t(at)] == 0x08);
    if (at <= 0) return;
    file.bytes[size_t(at)] = 0x0C;
    CHECK(put(exe, file.bytes));
    const Run r = run_both(folder, true);
    CHECK_EQ(r.tool_status, 1u);
    const Row *chair = find_row(r, "game", "high chair");
    CHECK(chair && chair->result == "differs" && chair->reason == "chair-off");
    if (chair)
        CHECK_STR(chair->detail, "a site differs: the module leaves this to the game, so sprites over babies show in "
                                 "the baby's colours");
    agree(r, folder, "");
}

TEST_CASE(an_unusable_game_palette_agrees) {
    for (const char *variant : {"pal255", "nomagenta"}) {
        const std::string folder = fresh_copy(game_folder);
        CHECK(copy_file(variants + "\\" + variant + "\\Wigglings.exe", folder + "\\Wigglings.exe"));
        const Run r = run_both(folder, false);
        CHECK_EQ(r.tool_status, 1u);
        const Row *stock = find_row(r, "game", "game palette");
        CHECK(stock && stock->result == "unusable");
        agree(r, folder, "");
    }
}

// The pictures: one PNG per usable palette, its 256 colours in a 16 x 16 grid beside the
// game's, the entries the module never changes framed; decoded here and compared cell by
// cell with the palette bitmap and the game's palette.
TEST_CASE(pictures_show_each_usable_palette_beside_the_games) {
    const std::string folder = fresh_copy(game_folder);
    CHECK(put(folder + "\\Resource\\Palettes\\Deep.bmp", bitmap(0x2040F0, {.bit_count = 24}, 0)));
    const std::string pictures = work_root + "\\pictures";
    const std::string out = work_root + "\\pictures.txt";
    CHECK_EQ(run_program("\"" + tool + "\" \"" + folder + "\" --pictures \"" + pictures + "\"", work_root, out), 1u);
    CHECK(read_file(pictures + "\\Deep.png") == "<missing>");   // refused: no picture
    const std::vector<uint8_t> png = bytes_of(read_file(pictures + "\\Rose.png"));
    int width = 0, height = 0, channels = 0;
    uint8_t *rgb = stbi_load_from_memory(png.data(), int(png.size()), &width, &height, &channels, 3);
    CHECK(rgb != nullptr);
    if (!rgb) return;
    CHECK_EQ(width, 8 + 256 + 24 + 256 + 8);
    CHECK_EQ(height, 8 + 256 + 8);
    const std::array<uint32_t, 256> rose = fixture_writer::ramp(0xE8306A);   // as samples.txt gives it
    const auto pixel = [&](int x, int y) {
        const uint8_t *p = rgb + 3 * (y * width + x);
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    };
    bool cells = true, frames = true;
    for (int i = 0; i < 256; ++i) {
        const int x = 8 + 16 * (i % 16), y = 8 + 16 * (i / 16), game_x = x + 256 + 24;
        cells = cells && pixel(x + 7, y + 7) == rose[size_t(i)] && pixel(game_x + 7, y + 7) == wgpal::stock_colour(uint32_t(i));
        // The frame two pixels inside a fixed entry's cell, and none in the others.
        const bool fixed = i < 10 || i > 245;
        frames = frames && (pixel(x + 2, y + 7) != rose[size_t(i)]) == fixed;
    }
    CHECK(cells);
    CHECK(frames);
    stbi_image_free(rgb);
}

// The text output: the result column as wide as its longest word, every finding in the
// order of the tab-separated rows.
void check_columns(const std::string &text, const std::vector<Row> &rows) {
    size_t width = 0;
    for (const Row &row : rows) width = std::max(width, row.result.size());
    size_t k = 0;
    for (const std::string &line : split(text, "\n")) {
        if (line.size() < 4 || line[0] != ' ') continue;   // a heading
        CHECK(k < rows.size());
        if (k >= rows.size()) return;
        const Row &row = rows[k++];
        const bool fits = line.compare(3, row.result.size(), row.result) == 0 &&
                          line.find_first_not_of(' ', 3 + row.result.size()) == 4 + width &&
                          line.compare(4 + width, row.subject.size(), row.subject) == 0;
        if (!fits) std::printf("    misaligned: %s\n", line.c_str());
        CHECK(fits);
    }
    CHECK_EQ(k, rows.size());
}

// The README's sample output: each of its lines is a line of the tool's text output over the
// same folder, in the same order.
void check_sample(const std::string &text, const std::string &after) {
    const std::string readme = read_file(readme_file);
    const size_t from = readme.find(after);
    CHECK(from != std::string::npos);
    if (from == std::string::npos) return;
    const size_t open = readme.find("```\n", from) + 4, close = readme.find("```\n", open);
    const std::vector<std::string> sample = split(readme.substr(open, close - open), "\n");
    std::vector<std::string> lines = split(text, "\n");
    for (std::string &line : lines)
        if (!line.empty() && line.back() == '\r') line.pop_back();
    CHECK(sample.size() > 1);
    size_t at = 0;
    for (const std::string &want : sample) {
        while (at < lines.size() && lines[at] != want) ++at;
        if (at == lines.size()) std::printf("    the tool does not print, or not in this order: %s\n", want.c_str());
        CHECK(at < lines.size());
        if (at == lines.size()) return;
    }
}

TEST_CASE(the_text_output_and_the_readme_agree) {
    const std::string out = work_root + "\\text.txt";
    const std::string demo = fresh_copy(game_folder);
    CHECK_EQ(run_program("\"" + tool + "\" \"" + demo + "\"", work_root, out), 1u);
    const std::string text = read_file(out);
    check_sample(text, "Over the demo's game folder (shortened):");
    check_columns(text, run_tool(demo).rows);
    const std::string patched = fresh_copy(game_folder);
    CHECK(copy_file(variants + "\\foreignjump\\Wigglings.exe", patched + "\\Wigglings.exe"));
    CHECK_EQ(run_program("\"" + tool + "\" \"" + patched + "\"", work_root, out), 1u);
    check_sample(read_file(out), "Over the build whose stage draw entry another mod has patched");
    // Results longer than the usual column.
    const std::string problems = fresh_copy(game_folder);
    lay_out_problems(problems);
    CHECK(put(problems + "\\" + toyz + "Broken.toy", "MZ, but nothing more"));
    CHECK_EQ(run_program("\"" + tool + "\" \"" + problems + "\"", work_root, out), 1u);
    const Run r = run_tool(problems);
    const Row *broken = find_row(r, "toys", "Broken.toy");
    CHECK(broken && broken->result == "not a module");
    check_columns(read_file(out), r.rows);
}

TEST_CASE(a_folder_that_is_no_game_folder) {
    const std::string empty = work_root + "\\not a game";
    CHECK(make_folder(empty));
    const std::string out = work_root + "\\no_game.txt";
    CHECK_EQ(run_program("\"" + tool + "\" \"" + empty + "\"", work_root, out), 2u);
    CHECK(read_file(out).find("holds no readable Wigglings.exe") != std::string::npos);
    CHECK_EQ(run_program("\"" + tool + "\" \"" + work_root + "\\missing\"", work_root, out), 2u);
    CHECK_EQ(run_program("\"" + tool + "\" --format xml", work_root, out), 2u);
    // A folder whose path is longer than the module can use, and one whose path has fewer
    // than 767 characters but more than 767 bytes in UTF-8, the module's limit.
    const std::string deep = make_long_folder(work_root, 780);
    CHECK_EQ(run_program("\"" + tool + "\" \"" + deep + "\"", work_root, out), 2u);
    CHECK(read_file(out).find("its path is longer than 767 bytes in UTF-8") != std::string::npos);
    std::string wide = work_root;
    std::string part;
    for (int i = 0; i < 100; ++i) part += "\xE6\x97\xA5";
    for (int i = 0; i < 3; ++i) {
        wide += "\\" + part;
        CHECK(make_folder(wide));
    }
    CHECK(long_path(wide).size() < 767 && wide.size() > 767);
    CHECK_EQ(run_program("\"" + tool + "\" \"" + wide + "\"", work_root, out), 2u);
    CHECK(read_file(out).find("its path is longer than 767 bytes in UTF-8") != std::string::npos);
}

// Pictures asked for into a folder that cannot be made: no picture, exit status 2 and a
// message that says so.
TEST_CASE(pictures_into_a_folder_that_cannot_be_made) {
    const std::string folder = fresh_copy(game_folder);
    CHECK(put(work_root + "\\in the way", "a file"));
    const std::string out = work_root + "\\unmade.txt";
    for (const std::string &into : {work_root + "\\in the way", work_root + "\\in the way\\pictures",
                                    work_root + "\\no such folder\\pictures"}) {
        CHECK_EQ(run_program("\"" + tool + "\" \"" + folder + "\" --pictures \"" + into + "\"", work_root, out), 2u);
        const std::string text = read_file(out);
        CHECK(text.find("Chromaweavers-check: the palette pictures: " + into + " cannot be made: ") != std::string::npos);
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 7) {
        std::printf("usage: check_agreement_test TOOL GAME-FOLDER VARIANTS COMPANIONS SCENE-TOYS README\n");
        return 2;
    }
    tool = argv[1];
    game_folder = argv[2];
    variants = argv[3];
    companions = argv[4];
    scene_toys = argv[5];
    readme_file = argv[6];
    for (std::string *p : {&tool, &game_folder, &variants, &companions, &scene_toys, &readme_file})
        std::replace(p->begin(), p->end(), '/', '\\');
    work_root = make_work_folder("cwcheck");
    const int result = harness::run_all();
    // CW_KEEP=1 keeps the folders of a passing run, to look at them.
    if (result == 0 && !std::getenv("CW_KEEP")) remove_tree(work_root);
    return result;
}
