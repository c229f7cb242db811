/*
 * Wraps Windows file, folder and process calls for the tests and reports failure through return
 * values: false, null or a marker text. Most file helpers pass their UTF-8 name through long_path
 * to the wide functions, while make_work_folder and start_program hand theirs to the ANSI ones
 * unchanged. copy_tree and remove_tree walk folders recursively, turning each inner folder's path
 * back into UTF-8 for the next level. run_game builds a command line for run_program, which waits
 * on the process that start_program creates.
 */
#include "test_files.h"

#include <cstring>

std::wstring long_path(const std::string &name) {
    // The length -1 makes the count include the terminator, which the resize below drops. Invalid
    // UTF-8 gives 0 and so an empty path.
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.c_str(), -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.c_str(), -1, &wide[0], n);
    wide.resize(size_t(n - 1));
    // A name already in this form passes unchanged, which the recursion in copy_tree and
    // remove_tree relies on.
    if (wide.rfind(L"\\\\?\\", 0) == 0) return wide;
    // The prefix turns off the system's own handling of relative names, "." parts and forward
    // slashes, so the name must be made full first. This call returns the size with the
    // terminator, the second one the length without it.
    const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (length == 0) return wide;
    std::wstring full(length, L'\0');
    full.resize(GetFullPathNameW(wide.c_str(), length, &full[0], nullptr));
    // A network name needs its own prefix: "\\server\share" becomes "\\?\UNC\server\share".
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::string read_file(const std::string &name) {
    std::string data;
    // Sharing for writing lets a test read an output file that a program from start_program still
    // holds open; without it the open would fail.
    HANDLE h = CreateFileW(long_path(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got > 0) data.append(chunk, got);
    CloseHandle(h);
    return data;
}

bool write_file(const std::string &name, const std::string &data) {
    HANDLE h = CreateFileW(long_path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // Empty data skips the write, and written stays 0, which equals the size below. A short write
    // counts as failure.
    BOOL ok = data.empty() || WriteFile(h, data.data(), DWORD(data.size()), &written, nullptr);
    CloseHandle(h);
    return ok && written == data.size();
}

bool write_file(const std::string &name, const std::vector<uint8_t> &data) {
    return write_file(name, std::string(data.begin(), data.end()));
}

std::string status_line(const std::string &report) {
    const size_t start = report.find("\r\n");
    if (start == std::string::npos) return "<none>";
    // Without a second line break the count wraps to a huge value, which substr cuts to the rest
    // of the text.
    return report.substr(start + 2, report.find("\r\n", start + 2) - start - 2);
}

std::string ansi_as_utf8(const std::string &ansi) {
    std::wstring wide(ansi.size() + 1, L'\0');
    const int units = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, &wide[0], int(wide.size()));
    // Four bytes for each ANSI byte, and four more for the terminator, leave room for the longest
    // UTF-8 result.
    std::string utf8(4 * ansi.size() + 4, '\0');
    const int bytes = units > 0 ? WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &utf8[0],
                                                      int(utf8.size()), nullptr, nullptr)
                                : 0;
    return bytes > 0 ? utf8.substr(0, size_t(bytes) - 1) : "<no conversion>";
}

size_t occurrences(const std::string &text, const std::string &part) {
    size_t n = 0;
    // Advancing by one finds overlaps: "aa" stands twice in "aaa". An empty part is counted size +
    // 1 times.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

bool make_folder(const std::string &name) { return CreateDirectoryW(long_path(name).c_str(), nullptr) != 0; }

bool copy_file(const std::string &from, const std::string &to) {
    // FALSE lets the copy replace an existing file.
    return CopyFileW(long_path(from).c_str(), long_path(to).c_str(), FALSE) != 0;
}

std::string make_work_folder(const char *prefix) {
    char base[MAX_PATH];
    char full[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    // The temp path may hold short 8.3 names; the long form is used when the system can give it.
    if (!GetLongPathNameA(base, full, MAX_PATH)) std::strcpy(full, base);
    for (unsigned serial = 0;; ++serial) {
        const std::string folder = std::string(full) + prefix + std::to_string(GetCurrentProcessId()) + "_" +
                                   std::to_string(GetTickCount()) + "_" + std::to_string(serial);
        // Creation fails for a name that exists, so the folder returned is one this call made
        // itself; a clash moves on to the next serial.
        if (CreateDirectoryA(folder.c_str(), nullptr)) return folder;
    }
}

std::string make_long_folder(const std::string &parent, size_t length) {
    // Kept across calls, so that repeated calls with one parent get different folders.
    static unsigned serial = 0;
    std::string folder = parent + "\\long" + std::to_string(++serial);
    make_folder(folder);
    // For length 300 and a folder of 20 characters, chain is 279 and deeper 1. The first piece is
    // a separator and 77 letters, the second a separator and 200, giving 299 before the final
    // separator. The length must exceed the folder's by at least 3, or these unsigned subtractions
    // wrap.
    const size_t chain = length - 1 - folder.size();   // "\\name" pieces, no last separator
    const size_t deeper = (chain - 2) / 201;
    folder += "\\" + std::string(chain - 201 * deeper - 1, 'L');
    make_folder(folder);
    for (size_t i = 0; i < deeper; ++i) {
        folder += "\\" + std::string(200, char('a' + i));
        make_folder(folder);
    }
    return folder + "\\";
}

bool copy_tree(const std::string &from, const std::string &to,
               bool (*leave_out)(const std::wstring &name)) {
    const std::wstring source = long_path(from), target = long_path(to);
    // The result is ignored because the target may exist already.
    CreateDirectoryW(target.c_str(), nullptr);
    WIN32_FIND_DATAW found;
    HANDLE listing = FindFirstFileW((source + L"\\*").c_str(), &found);
    if (listing == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L".." || (leave_out && leave_out(name))) continue;
        const std::wstring inner_from = source + L"\\" + name, inner_to = target + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            char a[4096], b[4096];
            // The copy stands before "&& ok", so an earlier failure does not stop the remaining
            // entries from being copied. A path that does not fit the buffer makes the result
            // false. leave_out is not passed on, which limits it to the top level.
            ok = WideCharToMultiByte(CP_UTF8, 0, inner_from.c_str(), -1, a, sizeof a, nullptr, nullptr) &&
                 WideCharToMultiByte(CP_UTF8, 0, inner_to.c_str(), -1, b, sizeof b, nullptr, nullptr) &&
                 copy_tree(a, b) && ok;
        } else {
            ok = CopyFileW(inner_from.c_str(), inner_to.c_str(), FALSE) && ok;
        }
    } while (FindNextFileW(listing, &found));
    FindClose(listing);
    return ok;
}

void remove_tree(const std::string &folder) {
    const std::wstring wide = long_path(folder);
    WIN32_FIND_DATAW found;
    HANDLE listing = FindFirstFileW((wide + L"\\*").c_str(), &found);
    if (listing != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            // Following these two entries would lead back into this folder or up into its parent.
            if (name == L"." || name == L"..") continue;
            const std::wstring inner = wide + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                char utf8[4096];
                if (WideCharToMultiByte(CP_UTF8, 0, inner.c_str(), -1, utf8, sizeof utf8, nullptr, nullptr))
                    remove_tree(utf8);
            } else {
                DeleteFileW(inner.c_str());
            }
        } while (FindNextFileW(listing, &found));
        FindClose(listing);
    }
    // Only an empty folder can be removed, so this comes after its contents are gone and the
    // search handle is closed.
    RemoveDirectoryW(wide.c_str());
}

DWORD run_game(const std::string &folder, const std::string &arguments) {
    // The quotes keep a folder name with spaces in one piece on the command line.
    return run_program("\"" + folder + "\\Wigglings.exe\" " + arguments, folder, folder + "\\game_output.txt");
}

HANDLE start_program(const std::string &command_line, const std::string &folder,
                     const std::string &output_file) {
    // CreateProcessA takes a writable command line, hence the copy.
    std::string command = command_line;
    // TRUE makes the output handle inheritable; the child receives it only because CreateProcessA
    // is also told to pass handles on.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE output = CreateFileA(output_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0,
                                nullptr);
    if (output == INVALID_HANDLE_VALUE) return nullptr;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = output;
    si.hStdError = output;
    PROCESS_INFORMATION pi = {};
    const BOOL started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr,
                                        folder.c_str(), &si, &pi);
    // The child has its own inherited handle, so this one is closed whether or not the start
    // succeeded.
    CloseHandle(output);
    if (!started) return nullptr;
    CloseHandle(pi.hThread);
    // The caller owns this handle and must close it, as run_program does.
    return pi.hProcess;
}

DWORD run_program(const std::string &command_line, const std::string &folder, const std::string &output_file) {
    HANDLE process = start_program(command_line, folder, output_file);
    if (process == nullptr) return 0xDEAD;
    // Waits five minutes at most. A program still running then is left running, and its code reads
    // as 259 (STILL_ACTIVE).
    WaitForSingleObject(process, 300000);
    DWORD code = 0xDEAD;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return code;
}
