// The palette tool's file services on Linux and other POSIX systems, for players who run
// the game under Wine: '\' in a path is a separator, and a name that does not exist as
// written is looked for whatever its letter case ('A'..'Z'), as Wine finds it. A file is
// locked when another open of it holds a lock on it (a record lock or flock); Wine's own
// sharing modes are kept inside Wine, out of sight of a program outside it.
#include "tool_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

constexpr off_t largest_read = 0x40000000;   // 1 GiB

char fold(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool same_folded(const char *a, const std::string &b) {
    size_t i = 0;
    for (; a[i] && i < b.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return a[i] == '\0' && i == b.size();
}

bool present(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The name in `folder` that equals `name` whatever its letter case; `name` when none does.
std::string entry_like(const std::string &folder, const std::string &name) {
    DIR *dir = opendir(folder.empty() ? "/" : folder.c_str());
    if (!dir) return name;
    std::string found = name;
    while (const dirent *e = readdir(dir)) {
        if (same_folded(e->d_name, name)) {
            found = e->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

// The path with '\' as '/', each part that does not exist as written replaced by the entry
// of its folder that matches it whatever its letter case.
std::string resolved(const std::string &given) {
    std::string path = given;
    for (char &c : path)
        if (c == '\\') c = '/';
    if (present(path)) return path;
    std::string out;
    size_t at = 0;
    if (!path.empty() && path[0] == '/') {
        out = "";
        at = 1;
    } else {
        out = ".";
    }
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(at, end - at);
        at = end + 1;
        if (part.empty()) continue;
        const std::string folder = out;
        const std::string exact = folder + "/" + part;
        out = present(exact) || part == "." || part == ".." ? exact : folder + "/" + entry_like(folder, part);
    }
    if (path[0] != '/' && out.rfind("./", 0) == 0) out = out.substr(2);
    return out.empty() ? "/" : out;
}

bool locked_by_another(int fd) {
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // An open-file-description lock conflicts with every other one and with process locks.
    if (fcntl(fd, F_OFD_SETLK, &lock) == -1 && (errno == EAGAIN || errno == EACCES)) return true;
    return flock(fd, LOCK_EX | LOCK_NB) == -1 && errno == EWOULDBLOCK;
}

ReadStatus read_file(const std::string &file, std::vector<uint8_t> &bytes, bool exclusive) {
    bytes.clear();
    const std::string path = resolved(file);
    const int fd = open(path.c_str(), (exclusive ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadStatus::missing : ReadStatus::failed;
    struct stat st;
    ReadStatus status = ReadStatus::read;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > largest_read) status = ReadStatus::failed;
    else if (exclusive && locked_by_another(fd)) status = ReadStatus::locked;
    if (status == ReadStatus::read) {
        bytes.resize(size_t(st.st_size));
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += size_t(n);
        }
        if (got != bytes.size()) status = ReadStatus::failed;
    }
    close(fd);   // releases the locks taken above
    if (status != ReadStatus::read) bytes.clear();
    return status;
}

bool exists(const std::string &path) { return present(resolved(path)); }

bool is_folder(const std::string &path) {
    struct stat st;
    return stat(resolved(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool make_folder(const std::string &folder) {
    const std::string path = resolved(folder);
    return mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && is_folder(path));
}

bool write_new(const std::string &file, const std::vector<uint8_t> &bytes) {
    const int fd = open(resolved(file).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    size_t put = 0;
    while (put < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + put, bytes.size() - put);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        put += size_t(n);
    }
    const bool ok = put == bytes.size() && fsync(fd) == 0;
    return close(fd) == 0 && ok;
}

bool copy_new(const std::string &from, const std::string &to) {
    std::vector<uint8_t> bytes;
    return read_file(from, bytes, false) == ReadStatus::read && write_new(to, bytes);
}

bool replace(const std::string &from, const std::string &to) {
    return rename(resolved(from).c_str(), resolved(to).c_str()) == 0;
}

bool rename_new(const std::string &from, const std::string &to) {
    const std::string source = resolved(from), target = resolved(to);
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace move: a new link, then the old name goes.
    return link(source.c_str(), target.c_str()) == 0 && unlink(source.c_str()) == 0;
}

bool remove_file(const std::string &file) { return unlink(resolved(file).c_str()) == 0; }

std::string full_path(const std::string &path) {
    std::string p = resolved(path);
    if (p.empty()) return "";
    if (p[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) return "";
        p = std::string(cwd) + "/" + p;
    }
    // Without "." and ".." parts, which a folder's name must not hide.
    std::vector<std::string> parts;
    size_t at = 1;
    while (at <= p.size()) {
        size_t end = p.find('/', at);
        if (end == std::string::npos) end = p.size();
        const std::string part = p.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else {
            parts.push_back(part);
        }
    }
    std::string out;
    for (const std::string &part : parts) out += "/" + part;
    return out.empty() ? "/" : out;
}

uint32_t process_id() { return uint32_t(getpid()); }

}  // namespace

const ToolFiles system_files = {read_file, exists, is_folder, make_folder, write_new, copy_new, replace,
                                rename_new, remove_file, full_path, process_id};
ToolFiles tool_files = system_files;

std::string below(const std::string &folder, const std::string &relative) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
    for (char c : relative) path += c == '\\' ? '/' : c;
    return path;
}
