/*
 * Loads the game's toy modules and keeps one list of them for the life of the process. load_all
 * works out the folder and hands it to load_folder, which lists the files, loads them and then
 * asks each module for its sprite, filmstrip and version. find reads that list by file name, while
 * the day and night calls bypass it and ask Windows for the companion module by name.
 */
#include "toys.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace wgtoys {
namespace {

using ToyExport = int(__cdecl *)();

bool has_toy_extension(const char *name) {
    size_t n = std::strlen(name);
    // The Windows wildcard also tests short 8.3 names, so "*.toy" can return a longer extension
    // such as ".toyx"; this check drops it. A bare ".toy" has n = 4 and is refused too.
    return n > 4 && lstrcmpiA(name + n - 4, ".toy") == 0;
}

// Grows by push_back, so a pointer that find returned is good only until the next load_folder.
std::vector<Toy> toys;

}  // namespace

std::string game_folder() {
    char name[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, name, MAX_PATH);
    // A path that was cut off is reported as n == MAX_PATH and counts as unknown.
    if (n == 0 || n >= MAX_PATH) return std::string();
    std::string path(name, n);
    size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string game_subfolder(const char *relative, size_t room_for_names) {
    const std::string full = game_folder() + relative;
    // With 64 characters of room and MAX_PATH 260, a full path of up to 195 characters is kept; at
    // 196 the relative one is returned.
    return full.size() + room_for_names < MAX_PATH ? full : std::string(relative);
}

int load_all() { return load_folder(game_subfolder("Resource\\Toyz\\", 64)); }

int load_folder(const std::string &toyz) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((toyz + "*.toy").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                has_toy_extension(found.cFileName))
                names.push_back(found.cFileName);
        } while (FindNextFileA(find, &found));
        FindClose(find);
    }
    std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
        return lstrcmpiA(a.c_str(), b.c_str()) < 0;
    });

    size_t first = toys.size();
    for (const std::string &name : names) {
        HMODULE module = LoadLibraryA((toyz + name).c_str());
        if (!module) {
            std::fprintf(stderr, "Wigglings: toy %s not loaded (error %lu)\n", name.c_str(),
                         GetLastError());
            continue;
        }
        toys.push_back({name, module, 0, 0, 0});
    }
    static const char *const exports[] = {"GetLoadInfo", "GetSprite", "GetFilmstrip",
                                          "GetDLLVersion"};
    for (size_t t = first; t < toys.size(); ++t) {
        Toy &toy = toys[t];
        // An export that is missing leaves its 0 here; the result of GetLoadInfo is not kept.
        uint32_t results[4] = {};
        for (int e = 0; e < 4; ++e) {
            const char *name = exports[e];
            ToyExport fn = reinterpret_cast<ToyExport>(
                reinterpret_cast<void *>(GetProcAddress(toy.module, name)));
            if (!fn) {
                std::fprintf(stderr, "Wigglings: toy %s has no %s\n", toy.name.c_str(), name);
                continue;
            }
            results[e] = uint32_t(fn());
        }
        toy.sprite = results[1];
        toy.filmstrip = results[2];
        toy.version = results[3];
        std::printf("Toy %s loaded, version 0x%08X\n", toy.name.c_str(), unsigned(toy.version));
    }
    std::fflush(stdout);
    return int(toys.size() - first);
}

const Toy *find(const std::string &name) {
    for (const Toy &toy : toys)
        if (lstrcmpiA(toy.name.c_str(), name.c_str()) == 0) return &toy;
    return nullptr;
}

void *companion_export(const char *name, std::string &error) {
    // Finds only a module that is already loaded and adds no reference to it.
    HMODULE plus = GetModuleHandleA("Wigglings+.toy");
    if (!plus) {
        error = "the companion Wigglings+.toy is not loaded";
        return nullptr;
    }
    void *found = reinterpret_cast<void *>(GetProcAddress(plus, name));
    if (!found) error = std::string("the companion Wigglings+.toy has no ") + name;
    return found;
}

bool set_night(bool night, std::string &error) {
    using SetState = void(__cdecl *)(uint32_t);
    SetState set = reinterpret_cast<SetState>(companion_export("SetNightState", error));
    if (!set) return false;
    set(night ? 1 : 0);
    return true;
}

bool night_state() {
    using GetState = uint32_t(__cdecl *)();
    std::string ignored;
    GetState get = reinterpret_cast<GetState>(companion_export("GetNightState", ignored));
    return get && get() != 0;
}

}  // namespace wgtoys
