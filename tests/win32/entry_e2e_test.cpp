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

std::string second_line(const std::string &text) {
    size_t start = text.find("\r\n");
    if (start == std::string::npos) return "<none>";
    size_t end = text.find("\r\n", start + 2);
    return text.substr(start + 2, end - start - 2);
}

// What a start-up over a folder without saves traces after the palette, through installation.
constexpr char installed_lines[] =
    "No adopted saves found\r\nStock palette ready; adopted save index built\r\n"
    "Render buffers allocated\r\nNative photo selection count fix installed\r\n"
    "Camera sprite call wrapper installed\r\n"
    "Native photo hooks installed (direct RGB camera return)\r\nRender hooks installed\r\n";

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
        CHECK_STR(second_line(log), "Stock palette unavailable");
    }
}

TEST_CASE(an_unwritable_game_folder_moves_trace_and_log_beside_the_module) {
    std::string folder = lay_out_game(game_folder + "\\Wigglings.exe");
    // A folder in the file's place makes every write there fail, even as root.
    CreateDirectoryA((folder + trace_name).c_str(), nullptr);
    CreateDirectoryA((folder + log_name).c_str(), nullptr);
    CHECK_EQ(run_game(folder, "empty.scene"), 0u);
    CHECK_STR(read_file(folder + toyz + trace_name), expected_trace(installed_lines));
    CHECK_STR(second_line(read_file(folder + toyz + log_name)),
              "Installed native stage, baby draw, XCopyBits. Dynamic baby name matching.");
}

TEST_CASE(with_nothing_writable_the_startup_still_runs_to_its_end) {
    std::string folder = lay_out_game(game_folder + "\\Wigglings.exe");
    for (const std::string &place : {folder, folder + toyz}) {
        CreateDirectoryA((place + trace_name).c_str(), nullptr);
        CreateDirectoryA((place + log_name).c_str(), nullptr);
    }
    CHECK_EQ(run_game(folder, "empty.scene"), 0u);
    // The game calls GetDLLVersion only after GetLoadInfo, and prints what it returned.
    CHECK(read_file(folder + "\\game_output.txt").find("Toy Chromaweavers.toy loaded, version 0x11000000") !=
          std::string::npos);
    CHECK_EQ(GetFileAttributesA((folder + trace_name).c_str()), DWORD(FILE_ATTRIBUTE_DIRECTORY));
    CHECK_EQ(GetFileAttributesA((folder + toyz + trace_name).c_str()), DWORD(FILE_ATTRIBUTE_DIRECTORY));
}

TEST_CASE(the_trace_of_a_second_run_starts_empty_while_the_old_log_stays_until_replaced) {
    std::string folder = lay_out_game(game_folder + "\\Wigglings.exe");
    CHECK_EQ(run_game(folder, "empty.scene"), 0u);
    write_file(folder + log_name, "old log");
    CHECK_EQ(run_game(folder, "empty.scene"), 0u);
    CHECK_STR(read_file(folder + trace_name), expected_trace(installed_lines));
    CHECK(read_file(folder + log_name).rfind("Chromaweavers v2\r\n", 0) == 0);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::printf("usage: entry_e2e_test GAME_FOLDER VARIANTS_FOLDER\n");
        return 2;
    }
    game_folder = argv[1];
    variants_folder = argv[2];
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    work_root = std::string(base) + "cw_e2e_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(work_root.c_str(), nullptr);
    return harness::run_all();
}
