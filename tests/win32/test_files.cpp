#include "test_files.h"

#include <cstring>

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

DWORD run_game(const std::string &folder, const std::string &arguments) {
    std::string command = "\"" + folder + "\\Wigglings.exe\" " + arguments;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE output = CreateFileA((folder + "\\game_output.txt").c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = output;
    si.hStdError = output;
    PROCESS_INFORMATION pi = {};
    const BOOL started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr,
                                        folder.c_str(), &si, &pi);
    CloseHandle(output);
    if (!started) return 0xDEAD;
    WaitForSingleObject(pi.hProcess, 300000);
    DWORD code = 0xDEAD;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}
