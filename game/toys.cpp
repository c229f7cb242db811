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

std::string game_folder() {
    char name[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, name, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return std::string();
    std::string path(name, n);
    size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

bool has_toy_extension(const char *name) {
    size_t n = std::strlen(name);
    return n > 4 && lstrcmpiA(name + n - 4, ".toy") == 0;
}

struct Toy {
    std::string name;
    HMODULE module;
};

}  // namespace

int load_all() {
    std::string toyz = game_folder() + "Resource\\Toyz\\";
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

    std::vector<Toy> toys;
    for (const std::string &name : names) {
        HMODULE module = LoadLibraryA((toyz + name).c_str());
        if (!module) {
            std::fprintf(stderr, "Wigglings: toy %s not loaded (error %lu)\n", name.c_str(),
                         GetLastError());
            continue;
        }
        toys.push_back({name, module});
    }
    static const char *const exports[] = {"GetLoadInfo", "GetSprite", "GetFilmstrip",
                                          "GetDLLVersion"};
    for (const Toy &toy : toys) {
        int version = 0;
        for (const char *name : exports) {
            ToyExport fn = reinterpret_cast<ToyExport>(
                reinterpret_cast<void *>(GetProcAddress(toy.module, name)));
            if (!fn) {
                std::fprintf(stderr, "Wigglings: toy %s has no %s\n", toy.name.c_str(), name);
                continue;
            }
            int result = fn();
            if (name == exports[3]) version = result;
        }
        std::printf("Toy %s loaded, version 0x%08X\n", toy.name.c_str(), unsigned(version));
    }
    std::fflush(stdout);
    return int(toys.size());
}

}  // namespace wgtoys
