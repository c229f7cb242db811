// Fuzzes the toy path and sidecar path builders against their rules, restated here. Input:
// the sidecar buffer's capacity (uint16, modulo 1024), the length of the folder string (one
// byte), the folder, then the module path; a NUL ends either string early. A path is a toy
// exactly when it begins with the folder (through `lower`) and the rest is a name with no
// '/', '\' or ':' of more than four characters ending in ".toy" (through `lower`). The
// sidecar is built exactly for a toy whose name, with the 31 bytes around it, fits the
// capacity, and then reads "Resource\Palettes\" + name + ".palette.txt". The sidecar buffer
// is allocated at exactly its capacity.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_input.h"
#include "palettes/toy_files.h"

namespace {

char fold(char c) {
    if (c == '/') return '\\';
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

// The name after the folder, or false when the path does not begin with the folder.
bool rest_after(const std::string &folder, const std::string &path, std::string *rest) {
    if (path.size() < folder.size()) return false;
    for (size_t i = 0; i < folder.size(); ++i)
        if (fold(folder[i]) != fold(path[i])) return false;
    *rest = path.substr(folder.size());
    return true;
}

bool is_toy_name(const std::string &name) {
    if (name.find_first_of("/\\:") != std::string::npos || name.size() <= 4) return false;
    const std::string tail = name.substr(name.size() - 4);
    return tail[0] == '.' && fold(tail[1]) == 't' && fold(tail[2]) == 'o' && fold(tail[3]) == 'y';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Reader in{data, size};
    const uint32_t capacity = in.take(2) % 1024;
    const size_t folder_length = in.take(1);
    const size_t left = in.left();
    const char *text = reinterpret_cast<const char *>(in.rest());
    const size_t cut = folder_length < left ? folder_length : left;
    const std::string folder = std::string(text, cut).c_str();          // up to a NUL
    const std::string path = std::string(text + cut, left - cut).c_str();

    std::string rest;
    const bool toy = rest_after(folder, path, &rest) && is_toy_name(rest);
    check(wg20_toy_path(folder.c_str(), path.c_str()) == (toy ? 1 : 0));
    check(wg20_toy_path(nullptr, path.c_str()) == 0 && wg20_toy_path(folder.c_str(), nullptr) == 0);

    std::unique_ptr<char[]> out(new char[capacity ? capacity : 1]);
    std::memset(out.get(), '#', capacity ? capacity : 1);
    const int built = wg22_toy_sidecar(folder.c_str(), path.c_str(), out.get(), capacity);
    const bool fits = toy && uint64_t(capacity) >= rest.size() + 31;
    check(built == (fits ? 1 : 0));
    if (built) check(std::string(out.get()) == "Resource\\Palettes\\" + rest + ".palette.txt");
    check(wg22_toy_sidecar(folder.c_str(), path.c_str(), nullptr, capacity) == 0);
    return 0;
}
