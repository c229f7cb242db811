// End to end: the stand-in game loads the built module from its toy folder and runs an
// empty scene; the trace and the log are read back from where they land.
// Arguments: the built game folder and the folder of the game's palette variants.
#include <windows.h>

#include <string>

#include "harness.h"
#include "test_files.h"

namespace {

std::string game_folder;
std::string variants_folder;
std::string work_root;
int folder_serial = 0;

constexpr char attach_line[] = "Chromaweavers v2 DLL process attach reached\r\n";
constexpr char trace_name[] = "\\Chromaweavers_startup.txt";
constexpr char log_name[] = "\\Chromaweavers.log";
constexpr char toyz[] = "\\Resource\\Toyz";

// A game folder with the given executable, the module in its toy folder, an empty scene.
std::string lay_out_game(const std::string &exe) {
    std::string folder = work_root + "\\game" + std::to_string(++folder_serial);
    CreateDirectoryA(folder.c_str(), nullptr);
    CreateDirectoryA((folder + "\\Resource").c_str(), nullptr);
    CreateDirectoryA((folder + toyz).c_str(), nullptr);
    CHECK(CopyFileA(exe.c_str(), (folder + "\\Wigglings.exe").c_str(), FALSE));
    CHECK(CopyFileA((game_folder + toyz + "\\Chromaweavers.toy").c_str(),
                    (folder + toyz + "\\Chromaweavers.toy").c_str(), FALSE));
    write_file(folder + "\\empty.scene", "");
    return folder;
}

// Bella's save and her palette Rose, from the sample data of the built game folder.
void add_bella(const std::string &folder) {
    CreateDirectoryA((folder + "\\Adopted Wigglings").c_str(), nullptr);
    CreateDirectoryA((folder + "\\Resource\\Palettes").c_str(), nullptr);
    for (const char *file : {"\\Adopted Wigglings\\Bella.baby", "\\Resource\\Palettes\\Rose.bmp"})
        CHECK(CopyFileA((game_folder + file).c_str(), (folder + file).c_str(), FALSE));
}

// Bella on the stage: the skin of the first baby (index 217) must show in Rose, so the
// scene ends with status 0 only when the module runs its start-up to its end.
constexpr char bella_scene[] =
    "stage 640 480 147\n"
    "baby bella 100 100 Bella\n"
    "frame\n"
    "expectindex 132 118 217\n"
    "expect 132 118 CF2A5E   # entry 217 of Rose\n";

// The lines of the trace equal to `line`.
int count_lines(const std::string &trace, const std::string &line) {
    int n = 0;
    for (size_t at = 0; (at = trace.find(line, at)) != std::string::npos; at += line.size())
        n += at == 0 || trace.compare(at - 2, 2, "\r\n") == 0;
    return n;
}

// What a start-up over a folder without saves traces after the palette, through installation.
constexpr char installed_lines[] =
    "No adopted saves found\r\nStock palette ready; adopted save index built\r\n"
    "Render buffers allocated\r\nNative outline ownership call sites installed\r\n"
    "Shared filmstrip and pixel copy entry hooks installed\r\nNative clothing call sites installed\r\n"
    "Native photo selection count fix installed\r\nCamera sprite call wrapper installed\r\n"
    "Native photo hooks installed (direct RGB camera return)\r\n"
    "Indexed custom texture hook installed\r\nRender hooks installed\r\n";

std::string expected_trace(const char *palette_lines) {
    return std::string(attach_line) + "GetLoadInfo reached\r\n" + palette_lines + "GetDLLVersion reached\r\n";
}

TEST_CASE(a_run_without_saves_traces_each_step_and_leaves_the_installation_report) {
    std::string folder = lay_out_game(game_folder + "\\Wigglings.exe");
    CHECK_EQ(run_game(folder, "empty.scene"), 0u);
    CHECK_STR(read_file(folder + trace_name), expected_trace(installed_lines));
    CHECK(read_file(folder + log_name) == read_file(std::string(CW_TEST_DATA) + "\\installed_report.txt"));
    CHECK_STR(read_file(folder + toyz + trace_name), "<missing>");
}

TEST_CASE(an_unusable_stock_palette_leaves_the_game_unpatched) {
    const char *variants[] = {"pal255", "nomagenta"};
    for (const char *variant : variants) {
        std::string folder = lay_out_game(variants_folder + "\\" + variant + "\\Wigglings.exe");
        CHECK_EQ(run_game(folder, "empty.scene"), 0u);
        CHECK_STR(read_file(folder + trace_name), expected_trace("Stock palette unavailable\r\n"));
        std::string log = read_file(folder + log_name);
        CHECK(log.rfind("Chromaweavers v2\r\n", 0) == 0);
        CHECK_STR(status_line(log), "Stock palette unavailable");
    }
}

TEST_CASE(an_unwritable_game_folder_moves_trace_and_log_beside_the_module) {
    std::string folder = lay_out_game(game_folder + "\\Wigglings.exe");
    // A folder in the file's place makes every write there fail, even as root.
    CreateDirectoryA((folder + trace_name).c_str(), nullptr);
    CreateDirectoryA((folder + log_name).c_str(), nullptr);
    CHECK_EQ(run_game(folder, "empty.scene"), 0u);
    CHECK_STR(read_file(folder + toyz + trace_name), expected_trace(installed_lines));
    CHECK_STR(status_line(read_file(folder + toyz + log_name)),
              "Installed native stage, baby draw, XCopyBits. Dynamic baby name matching.");
}

TEST_CASE(with_nothing_writable_the_startup_still_runs_to_its_end) {
    std::string folder = lay_out_game(game_folder + "\\Wigglings.exe");
    add_bella(folder);
    write_file(folder + "\\bella.scene", bella_scene);
    for (const std::string &place : {folder, folder + toyz}) {
        CreateDirectoryA((place + trace_name).c_str(), nullptr);
        CreateDirectoryA((place + log_name).c_str(), nullptr);
    }
    // Bella in her colours: the save was read, the palette loaded, the hooks installed.
    CHECK_EQ(run_game(folder, "bella.scene"), 0u);
    // The game calls GetDLLVersion only after GetLoadInfo, and prints what it returned.
    CHECK(read_file(folder + "\\game_output.txt").find("Toy Chromaweavers.toy loaded, version 0x11000000") !=
          std::string::npos);
    CHECK_EQ(GetFileAttributesA((folder + trace_name).c_str()), DWORD(FILE_ATTRIBUTE_DIRECTORY));
    CHECK_EQ(GetFileAttributesA((folder + toyz + trace_name).c_str()), DWORD(FILE_ATTRIBUTE_DIRECTORY));
}

// A probe toy that the game calls before the module (its name sorts first) copies the trace
// and the log as it finds them: the new run's trace holds only its attach line, while the
// old log is still there; after the run both are the new run's.
TEST_CASE(the_trace_of_a_second_run_starts_empty_while_the_old_log_stays_until_replaced) {
    std::string folder = lay_out_game(game_folder + "\\Wigglings.exe");
    CHECK(CopyFileA(CW_PROBE_TOY, (folder + toyz + "\\A probe.toy").c_str(), FALSE));
    CHECK_EQ(run_game(folder, "empty.scene"), 0u);
    CHECK_STR(read_file(folder + "\\probe_log.txt"), "<missing>");   // no log before the first run
    write_file(folder + log_name, "old log");
    CHECK_EQ(run_game(folder, "empty.scene"), 0u);
    CHECK_STR(read_file(folder + "\\probe_trace.txt"), attach_line);
    CHECK_STR(read_file(folder + "\\probe_log.txt"), "old log");
    CHECK_STR(read_file(folder + trace_name), expected_trace(installed_lines));
    CHECK(read_file(folder + log_name) == read_file(std::string(CW_TEST_DATA) + "\\installed_report.txt"));
}

// A second copy of the module beside the first: whichever the game calls first installs;
// the other writes one trace line naming both files, leaves the log to the first and reads
// no save or palette. Bella shows her colours through the live copy.
TEST_CASE(a_second_copy_of_the_module_stays_out_of_the_way) {
    std::string folder = lay_out_game(game_folder + "\\Wigglings.exe");
    add_bella(folder);
    write_file(folder + "\\bella.scene", bella_scene);
    const std::string first = folder + toyz + "\\Chromaweavers.toy";
    const std::string copy = folder + toyz + "\\Chromaweavers - Copy.toy";
    CHECK(CopyFileA(first.c_str(), copy.c_str(), FALSE));
    CHECK_EQ(run_game(folder, "bella.scene"), 0u);
    const std::string trace = read_file(folder + trace_name);
    const std::string output = read_file(folder + "\\game_output.txt");
    const bool copy_first = output.find("Toy Chromaweavers - Copy.toy") < output.find("Toy Chromaweavers.toy");
    const std::string live = copy_first ? copy : first, other = copy_first ? first : copy;
    const std::string stays_out = "Chromaweavers is already active from " + live + "; its copy " + other +
                                  " does nothing\r\n";
    CHECK_EQ(count_lines(trace, stays_out), 1);
    const char *once[] = {attach_line, "GetLoadInfo reached\r\n",
                          "Custom BMP color table loaded (no image pixels read)\r\n",
                          "Stock palette ready; adopted save index built\r\n", "Render hooks installed\r\n",
                          "GetDLLVersion reached\r\n"};
    for (const char *line : once) CHECK_EQ(count_lines(trace, line), 1);
    const std::string log = read_file(folder + log_name);
    CHECK(log.find("Native entry signatures differ") == std::string::npos);
    CHECK(log.find("\r\nAdopted saves seen: 1\r\n") != std::string::npos);
    CHECK(log.find("\r\nSuccessful custom blits: 0\r\n") == std::string::npos);
    CHECK_STR(read_file(folder + toyz + log_name), "<missing>");
    if (harness::current_failures) std::printf("    trace:\n%s", trace.c_str());
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::printf("usage: entry_e2e_test GAME_FOLDER VARIANTS_FOLDER\n");
        return 2;
    }
    game_folder = argv[1];
    variants_folder = argv[2];
    work_root = make_work_folder("cw_e2e_");
    const int result = harness::run_all();
    if (result == 0) remove_tree(work_root);
    return result;
}
