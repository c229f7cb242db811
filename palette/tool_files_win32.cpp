// The palette tool's file services on Windows (and under Wine), through the module's own
// wide, long-path file names. A file is locked when the tool cannot open it for reading and
// writing with no sharing: another program has it open.
#include "tool_files.h"

#include <windows.h>

#include "entry/entry_state.h"
#include "entry/file_names.h"
#include "entry/path_text.h"
#include "targets.h"

static_assert(module_file_limit == filebuf_size, "the tool checks sizes by the module's whole-file limit");

namespace {

constexpr LONGLONG largest_read = 0x40000000;   // 1 GiB

// The buffer must hold wide_path_capacity characters. False means the path has no usable wide
// form, and the functions that call this then report failure or absence without touching the disk.
bool wide(const std::string &path, wchar_t *out) { return wide_path(path.c_str(), out); }

ReadStatus read_file(const std::string &file, std::vector<uint8_t> &bytes, bool exclusive) {
    bytes.clear();
    // Asking for write access with no sharing makes the open fail while another handle holds the
    // file open, which is the lock test itself. A read-only file is refused for lack of access
    // instead, so it comes back as failed, not locked.
    const DWORD access = GENERIC_READ | (exclusive ? GENERIC_WRITE : 0);
    const DWORD share = exclusive ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const HANDLE h = open_file(file.c_str(), access, share, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return ReadStatus::missing;
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return ReadStatus::locked;
        return ReadStatus::failed;
    }
    LARGE_INTEGER size;
    ReadStatus status = ReadStatus::failed;
    if (GetFileSizeEx(h, &size) && size.QuadPart <= largest_read) {
        bytes.resize(size_t(size.QuadPart));
        DWORD got = 0;
        // An empty file skips ReadFile, since an empty vector may have no buffer to hand over. The
        // size limit of 1 GiB fits a DWORD, so one call can ask for the whole file; a shorter
        // count, as when the file shrank after its size was taken, counts as failure.
        const bool ok = bytes.empty() || (ReadFile(h, bytes.data(), DWORD(bytes.size()), &got, nullptr) &&
                                          got == bytes.size());
        status = ok ? ReadStatus::read : ReadStatus::failed;
    }
    CloseHandle(h);
    if (status != ReadStatus::read) bytes.clear();
    return status;
}

DWORD attributes(const std::string &path) {
    wchar_t name[wide_path_capacity];
    return wide(path, name) ? GetFileAttributesW(name) : INVALID_FILE_ATTRIBUTES;
}

bool exists(const std::string &path) { return attributes(path) != INVALID_FILE_ATTRIBUTES; }

bool is_folder(const std::string &path) {
    const DWORD a = attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool make_folder(const std::string &folder) {
    wchar_t name[wide_path_capacity];
    // CreateDirectoryW also fails when the name is taken, so a folder already there counts as
    // success while a file of that name does not. Missing parent folders are not created.
    return wide(folder, name) && (CreateDirectoryW(name, nullptr) || is_folder(folder));
}

bool write_new(const std::string &file, const std::vector<uint8_t> &bytes) {
    const HANDLE h = open_file(file.c_str(), GENERIC_WRITE, 0, CREATE_NEW);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    // The flush comes before success is reported, so a true result means the bytes were handed to
    // the disk and not just to the cache.
    const bool ok = (bytes.empty() || (WriteFile(h, bytes.data(), DWORD(bytes.size()), &put, nullptr) &&
                                       put == bytes.size())) &&
                    FlushFileBuffers(h);
    // CloseHandle stands first so that the handle is closed even when the write failed.
    return CloseHandle(h) && ok;
}

bool copy_new(const std::string &from, const std::string &to) {
    wchar_t a[wide_path_capacity], b[wide_path_capacity];
    return wide(from, a) && wide(to, b) && CopyFileW(a, b, TRUE);
}

bool move_file(const std::string &from, const std::string &to, DWORD flags) {
    wchar_t a[wide_path_capacity], b[wide_path_capacity];
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy
    // and a delete.
    return wide(from, a) && wide(to, b) && MoveFileExW(a, b, flags | MOVEFILE_WRITE_THROUGH);
}

bool replace(const std::string &from, const std::string &to) { return move_file(from, to, MOVEFILE_REPLACE_EXISTING); }

bool rename_new(const std::string &from, const std::string &to) { return move_file(from, to, 0); }

bool remove_file(const std::string &file) {
    wchar_t name[wide_path_capacity];
    return wide(file, name) && DeleteFileW(name);
}

std::string full_path(const std::string &path) {
    wchar_t name[wide_path_capacity];
    if (!wide(path, name)) return "";
    // Back from the long form to the form a player types.
    std::wstring p = name;
    // The network prefix has to be tested first because it also begins with the shorter one:
    // \\?\UNC\server\share becomes \\server\share, and \\?\C:\game becomes C:\game.
    if (p.rfind(L"\\\\?\\UNC\\", 0) == 0) p = L"\\\\" + p.substr(8);
    else if (p.rfind(L"\\\\?\\", 0) == 0) p = p.substr(4);
    std::string out(3 * p.size() + 1, '\0');
    const int32_t n = wgpath_from_wide(reinterpret_cast<const uint16_t *>(p.c_str()), uint32_t(p.size()), out.data(),
                                       uint32_t(out.size()));
    if (n < 0) return "";
    out.resize(size_t(n));
    return out;
}

uint32_t process_id() { return GetCurrentProcessId(); }

}  // namespace

// The entries are matched to the members by position. Several share a signature, such as exists
// and remove_file, so a swapped pair would still compile.
const ToolFiles system_files = {read_file, exists, is_folder, make_folder, write_new, copy_new, replace,
                                rename_new, remove_file, full_path, process_id};
ToolFiles tool_files = system_files;

std::string below(const std::string &folder, const std::string &relative) {
    std::string path = folder;
    // An empty folder gets no separator, which leaves the relative path relative instead of
    // rooting it at the drive.
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    return path + relative;
}
