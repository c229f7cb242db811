// The whole-scene reference check: runs the scenes of a range of seeds (reference_scenes.h)
// in copies of the game folder, several at a time, and reports every seed whose scene fails,
// with the game's message and the scene's file, which is kept.
//
//   reference_check GAME-FOLDER WORK-FOLDER FIRST LAST [JOBS]
//
// Exit status 0 when every scene ran to its end, 1 when one failed, 2 on wrong arguments or
// when the folders cannot be made.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "reference_scenes.h"
#include "test_files.h"

namespace {

constexpr int max_jobs = MAXIMUM_WAIT_OBJECTS;
constexpr DWORD scene_timeout_ms = 300000;

struct Worker {
    std::string folder;
    HANDLE process = nullptr;
    uint32_t seed = 0;
};

bool number(const char *text, uint32_t *out) {
    char *end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (end == text || *end != 0) return false;
    *out = uint32_t(value);
    return true;
}

std::string scene_name(uint32_t seed) { return "scenes\\reference_" + std::to_string(seed) + ".scene"; }

// A copy of the game folder with the check's own files, ready for scenes.
bool prepare(const std::string &game, const std::string &folder) {
    if (!copy_tree(game, folder)) return false;
    for (int i = 0; i < reference_file_count; ++i)
        if (!write_file(folder + "\\" + reference_files[i].path, std::string(reference_files[i].text)))
            return false;
    return make_folder(folder + "\\scenes") || GetLastError() == ERROR_ALREADY_EXISTS;
}

// The full form of a path given on the command line (a Unix path under Wine included).
std::string full_path(const char *path) {
    char full[MAX_PATH];
    const DWORD n = GetFullPathNameA(path, MAX_PATH, full, nullptr);
    return n > 0 && n < MAX_PATH ? std::string(full) : std::string(path);
}

bool start(Worker &w, uint32_t seed) {
    w.seed = seed;
    if (!write_file(w.folder + "\\" + scene_name(seed), reference_scene(seed))) return false;
    const std::string command = "\"" + w.folder + "\\Wigglings.exe\" " + scene_name(seed);
    w.process = start_program(command, w.folder, w.folder + "\\output_" + std::to_string(seed) + ".txt");
    return w.process != nullptr;
}

// The game's message lines (its own "Wigglings:" lines), for the report.
std::string messages(const std::string &output) {
    std::string found;
    size_t at = 0;
    while ((at = output.find("Wigglings: ", at)) != std::string::npos) {
        const size_t end = output.find('\n', at);
        found += "    " + output.substr(at, end == std::string::npos ? std::string::npos : end - at) + "\n";
        at = end == std::string::npos ? output.size() : end;
    }
    return found.empty() ? "    (no message)\n" : found;
}

// Collects a finished worker: 1 when its scene passed. A failed scene's file stays.
int finish(Worker &w) {
    DWORD code = 0xDEAD;
    GetExitCodeProcess(w.process, &code);
    CloseHandle(w.process);
    w.process = nullptr;
    const std::string output_name = w.folder + "\\output_" + std::to_string(w.seed) + ".txt";
    const std::string output = read_file(output_name);
    if (code == 0) {
        DeleteFileW(long_path(output_name).c_str());
        DeleteFileW(long_path(w.folder + "\\" + scene_name(w.seed)).c_str());
        return 1;
    }
    std::printf("seed %u FAILED (exit status %lu): %s\\%s\n%s", w.seed, code, w.folder.c_str(),
                scene_name(w.seed).c_str(), messages(output).c_str());
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    uint32_t first = 0, last = 0, jobs = 4;
    if (argc < 5 || argc > 6 || !number(argv[3], &first) || !number(argv[4], &last) || last < first ||
        (argc == 6 && (!number(argv[5], &jobs) || jobs < 1))) {
        std::fprintf(stderr, "usage: reference_check GAME-FOLDER WORK-FOLDER FIRST LAST [JOBS]\n");
        return 2;
    }
    if (jobs > uint32_t(max_jobs)) jobs = max_jobs;
    if (jobs > last - first + 1) jobs = last - first + 1;
    const std::string game = full_path(argv[1]), work = full_path(argv[2]);
    remove_tree(work);
    make_folder(work);
    std::vector<Worker> workers(jobs);
    for (uint32_t i = 0; i < jobs; ++i) {
        workers[i].folder = work + "\\game" + std::to_string(i);
        if (!prepare(game, workers[i].folder)) {
            std::fprintf(stderr, "reference_check: cannot make %s\n", workers[i].folder.c_str());
            return 2;
        }
    }
    uint32_t next = first, passed = 0, failed = 0, running = 0;
    for (Worker &w : workers) {
        if (next > last) break;
        if (!start(w, next)) {
            std::fprintf(stderr, "reference_check: cannot start seed %u\n", next);
            return 2;
        }
        ++next;
        ++running;
    }
    while (running > 0) {
        std::vector<HANDLE> handles;
        std::vector<Worker *> owners;
        for (Worker &w : workers)
            if (w.process) {
                handles.push_back(w.process);
                owners.push_back(&w);
            }
        const DWORD which = WaitForMultipleObjects(DWORD(handles.size()), handles.data(), FALSE,
                                                   scene_timeout_ms);
        if (which >= WAIT_OBJECT_0 + handles.size()) {
            std::fprintf(stderr, "reference_check: a scene did not end in time\n");
            return 1;
        }
        Worker &w = *owners[which - WAIT_OBJECT_0];
        if (finish(w)) ++passed;
        else ++failed;
        --running;
        if (next <= last) {
            if (!start(w, next)) {
                std::fprintf(stderr, "reference_check: cannot start seed %u\n", next);
                return 2;
            }
            ++next;
            ++running;
        }
    }
    std::printf("reference check, seeds %u to %u: %u passed, %u failed\n", first, last, passed, failed);
    return failed == 0 ? 0 : 1;
}
