// End to end over the sample data: a copy of the built game folder (sample saves, palettes
// and toys, the module in its toy folder) draws each sample toy once; the whole trace and
// the whole report must equal the expected texts, with the game folder written as <game>.
// Arguments: the game folder copy and the folder of the expected texts.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "harness.h"
#include "scene_shots.h"
#include "test_files.h"

namespace {

std::string game_folder;
std::string data_folder;

std::string replace_all(std::string text, const std::string &from, const std::string &to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Rows whose values are handles or heap addresses of this run: their values are masked.
constexpr const char *varying_rows[] = {"Last native source: ", "Last native destination: ",
                                        "Screen drawport: ", "Screen DC: ", "Stage indexed bits: "};

std::string mask_varying(std::string text) {
    for (const char *label : varying_rows) {
        size_t at = text.find(std::string("\r\n") + label);
        if (at == std::string::npos) continue;
        size_t value = at + 2 + std::strlen(label);
        size_t end = text.find("\r\n", value);
        text.replace(value, end - value, "<varies>");
    }
    return text;
}

constexpr char samples_scene[] =
    "stage 640 480 147\n"
    "toy ball 40 60 Ball.toy\n"
    "toy blocks 200 60 Blocks.toy\n"
    "toy drum 360 60 Drum.toy\n"
    "toy rattle 520 60 Rattle.toy\n"
    "baby bella 100 240 Bella\n"
    "frame\n";

std::string full_path(const std::string &folder) {
    char full[MAX_PATH];
    GetFullPathNameA(folder.c_str(), MAX_PATH, full, nullptr);
    return full;
}

// Runs the samples scene in a game folder; its trace and report must be the expected texts.
void check_samples_start_up(const std::string &folder) {
    write_file(folder + "\\samples.scene", samples_scene);
    CHECK_EQ(run_game(folder, "samples.scene"), 0u);
    const std::string root = full_path(folder) + "\\";
    std::string trace = replace_all(read_file(folder + "\\Chromaweavers_startup.txt"), root, "<game>\\");
    std::string log = mask_varying(replace_all(read_file(folder + "\\Chromaweavers.log"), root, "<game>\\"));
    CHECK_STR(trace, read_file(data_folder + "\\samples_trace.txt"));
    CHECK_STR(log, read_file(data_folder + "\\samples_report.txt"));
    if (harness::current_failures) {   // leave the actual texts for comparison
        write_file(folder + "\\actual_trace.txt", trace);
        write_file(folder + "\\actual_report.txt", log);
    }
}

TEST_CASE(a_start_up_over_the_samples_traces_and_reports_the_expected_text) {
    check_samples_start_up(game_folder);
}

// The same start-up in a game folder of 245 characters, where the trace, the log, the
// saves, the palettes, the toys and the sidecar all have paths longer than 259 characters.
// (Wine starts no program whose path is much longer; the game loads its toys by a relative
// path there.)
TEST_CASE(the_same_start_up_in_a_game_folder_whose_paths_pass_259_characters) {
    const std::string parent = full_path(game_folder + "\\..");
    const size_t name_length = 245 - 2 - parent.size();
    CHECK(parent.size() < 200);
    const std::string folder = parent + "\\" + std::string(name_length, 'W');
    CHECK_EQ(folder.size() + 1, 245u);
    remove_tree(folder);
    CHECK(copy_game_folder(game_folder, folder));
    CHECK(folder.size() + std::strlen("\\Chromaweavers_startup.txt") > 259);
    check_samples_start_up(folder);
    if (harness::current_failures == 0) remove_tree(folder);
}

// The value of one report row, or -1 when the row is missing.
long row_value(const std::string &log, const std::string &label) {
    size_t at = log.find("\r\n" + label);
    return at == std::string::npos ? -1 : std::strtol(log.c_str() + at + 2 + label.size(), nullptr, 10);
}

TEST_CASE(a_stage_at_the_plane_capacity_is_captured_and_one_row_more_is_refused) {
    // 4096 x 2160 is exactly the planes' 0x870000 pixels. The log is the report of the last
    // notable event, so the counts are compared by what must hold, not by their totals.
    const char *heights[] = {"2160", "2161"};
    for (const char *height : heights) {
        const bool fits = std::strcmp(height, "2160") == 0;
        write_file(game_folder + "\\limit.scene", std::string("screen 1024 768\nstage 4096 ") + height +
                                                        " 147\nbaby bella 100 100 Bella\nvelocity bella 3 0\nframe 3\n");
        CHECK_EQ(run_game(game_folder, "limit.scene"), 0u);
        std::string log = read_file(game_folder + "\\Chromaweavers.log");
        CHECK_EQ(row_value(log, "Stage height: "), std::strtol(height, nullptr, 10));
        if (fits) {
            CHECK(row_value(log, "Actor captures: ") >= 1);
            CHECK(row_value(log, "Successful custom blits: ") >= 1);
            CHECK_EQ(row_value(log, "Snapshot pixel capacity rejects: "), 0);
        } else {
            CHECK_EQ(row_value(log, "Actor captures: "), 0);
            CHECK_EQ(row_value(log, "Successful custom blits: "), 0);
            CHECK(row_value(log, "Snapshot pixel capacity rejects: ") >= 1);
        }
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::printf("usage: entry_samples_test GAME_FOLDER_COPY DATA_FOLDER\n");
        return 2;
    }
    game_folder = argv[1];
    data_folder = argv[2];
    return harness::run_all();
}
