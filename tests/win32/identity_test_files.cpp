/*
 * Rewrites two slots in the running executable's import table so that its CreateFileW and
 * FindFirstFileW calls pass through wrappers, which record or count each call and forward it to
 * the saved real function. Calls made by other modules go through their own import tables and are
 * not seen here. watch_file_opens must run before anything is recorded; the accessors then hand
 * out the shared record by reference, so a caller can clear it between measurements.
 */
#include "identity_test_files.h"

#include <windows.h>

#include <cstring>

namespace {

std::vector<FileOpen> recorded;
unsigned listings = 0;

using CreateFileFn = HANDLE(WINAPI *)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
using FindFirstFn = HANDLE(WINAPI *)(LPCWSTR, LPWIN32_FIND_DATAW);

CreateFileFn real_create_file = nullptr;
FindFirstFn real_find_first = nullptr;

// A name as the module passed it, in UTF-8 and without its long-path prefix.
std::string plain_name(LPCWSTR name) {
    if (name == nullptr) return "";
    std::wstring wide(name);
    // The UNC form is tested first because the shorter prefix matches it too: \\?\UNC\srv\a
    // becomes \\srv\a, where cutting four characters would leave UNC\srv\a.
    if (wide.rfind(L"\\\\?\\UNC\\", 0) == 0) wide = L"\\\\" + wide.substr(8);
    else if (wide.rfind(L"\\\\?\\", 0) == 0) wide = wide.substr(4);
    // The length -1 makes n count the terminating zero, so "Sky" gives 4 and the final resize
    // leaves 3. A failed conversion gives 0 and ends as an empty string.
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string text(size_t(n > 0 ? n : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &text[0], n, nullptr, nullptr);
    text.resize(text.size() - 1);
    return text;
}

HANDLE WINAPI recording_create_file(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                                    DWORD disposition, DWORD flags, HANDLE model) {
    HANDLE h = real_create_file(name, access, share, sa, disposition, flags, model);
    // Saved before recording, whose conversion and allocation may change the last error; the
    // caller must see the one CreateFileW left.
    const DWORD error = GetLastError();
    recorded.push_back({plain_name(name), h != INVALID_HANDLE_VALUE, access});
    SetLastError(error);
    return h;
}

HANDLE WINAPI recording_find_first(LPCWSTR pattern, LPWIN32_FIND_DATAW found) {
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
        // Once loaded, the FirstThunk slots hold addresses, so names can be read only from the
        // parallel OriginalFirstThunk table; a descriptor without one is skipped.
        if (d->OriginalFirstThunk == 0) continue;
        auto *names = reinterpret_cast<IMAGE_THUNK_DATA *>(base + d->OriginalFirstThunk);
        auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto *by_name = reinterpret_cast<IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char *>(by_name->Name), name) != 0) continue;
            DWORD old = 0;
            // The slot may lie in a read-only page, so it is made writable for the swap and then
            // given its old protection back.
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
    // A second redirect would return the wrapper itself as the previous target, and the wrapper
    // would then call itself without end.
    if (real_create_file) return true;
    real_create_file = reinterpret_cast<CreateFileFn>(redirect("CreateFileW", reinterpret_cast<void *>(recording_create_file)));
    real_find_first = reinterpret_cast<FindFirstFn>(redirect("FindFirstFileW", reinterpret_cast<void *>(recording_find_first)));
    return real_create_file != nullptr;   // programs without a folder listing lack FindFirstFileW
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

