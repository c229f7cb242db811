#include "identity_test_files.h"

#include <windows.h>

#include <cstring>

namespace {

std::vector<FileOpen> recorded;
unsigned listings = 0;

using CreateFileFn = HANDLE(WINAPI *)(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
using FindFirstFn = HANDLE(WINAPI *)(LPCSTR, LPWIN32_FIND_DATAA);

CreateFileFn real_create_file = nullptr;
FindFirstFn real_find_first = nullptr;

HANDLE WINAPI recording_create_file(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                                    DWORD disposition, DWORD flags, HANDLE model) {
    HANDLE h = real_create_file(name, access, share, sa, disposition, flags, model);
    recorded.push_back({name ? name : "", h != INVALID_HANDLE_VALUE, access});
    return h;
}

HANDLE WINAPI recording_find_first(LPCSTR pattern, LPWIN32_FIND_DATAA found) {
    ++listings;
    return real_find_first(pattern, found);
}

// Points the program's import entry for name at replacement; returns the previous target.
void *redirect(const char *name, void *replacement) {
    auto *base = reinterpret_cast<uint8_t *>(GetModuleHandleA(nullptr));
    auto *dos = reinterpret_cast<IMAGE_DOS_HEADER *>(base);
    auto *nt = reinterpret_cast<IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0) return nullptr;
    for (auto *d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + dir.VirtualAddress); d->Name; ++d) {
        if (d->OriginalFirstThunk == 0) continue;
        auto *names = reinterpret_cast<IMAGE_THUNK_DATA *>(base + d->OriginalFirstThunk);
        auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto *by_name = reinterpret_cast<IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char *>(by_name->Name), name) != 0) continue;
            DWORD old = 0;
            if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old))
                return nullptr;
            void *previous = reinterpret_cast<void *>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<uintptr_t>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
            return previous;
        }
    }
    return nullptr;
}

}  // namespace

bool watch_file_opens() {
    if (real_create_file) return true;
    real_create_file = reinterpret_cast<CreateFileFn>(redirect("CreateFileA", reinterpret_cast<void *>(recording_create_file)));
    real_find_first = reinterpret_cast<FindFirstFn>(redirect("FindFirstFileA", reinterpret_cast<void *>(recording_find_first)));
    return real_create_file != nullptr;   // programs without a folder listing lack FindFirstFileA
}

std::vector<FileOpen> &file_opens() { return recorded; }

unsigned &listings_started() { return listings; }

std::vector<std::string> opened_under(const std::string &prefix) {
    std::vector<std::string> names;
    for (const FileOpen &f : recorded)
        if (f.opened && f.name.size() >= prefix.size() &&
            CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, f.name.c_str(), int(prefix.size()),
                           prefix.c_str(), int(prefix.size())) == CSTR_EQUAL)
            names.push_back(f.name.substr(prefix.size()));
    return names;
}

std::string read_file(const std::string &name) {
    std::string data;
    HANDLE h = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got > 0) data.append(chunk, got);
    CloseHandle(h);
    return data;
}

bool write_file(const std::string &name, const std::string &data) {
    HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = data.empty() || WriteFile(h, data.data(), DWORD(data.size()), &written, nullptr);
    CloseHandle(h);
    return ok && written == data.size();
}

bool write_file(const std::string &name, const std::vector<uint8_t> &data) {
    return write_file(name, std::string(data.begin(), data.end()));
}

std::string make_work_folder(const char *prefix) {
    char base[MAX_PATH];
    char full[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    if (!GetLongPathNameA(base, full, MAX_PATH)) std::strcpy(full, base);
    for (unsigned serial = 0;; ++serial) {
        const std::string folder = std::string(full) + prefix + std::to_string(GetCurrentProcessId()) + "_" +
                                   std::to_string(GetTickCount()) + "_" + std::to_string(serial);
        if (CreateDirectoryA(folder.c_str(), nullptr)) return folder;
    }
}

void remove_tree(const std::string &folder) {
    WIN32_FIND_DATAA found;
    HANDLE listing = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (listing != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) remove_tree(folder + "\\" + name);
            else DeleteFileA((folder + "\\" + name).c_str());
        } while (FindNextFileA(listing, &found));
        FindClose(listing);
    }
    RemoveDirectoryA(folder.c_str());
}
