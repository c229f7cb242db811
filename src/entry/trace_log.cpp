/*
 * Builds the paths of the trace and log files and writes text to them, turning to a second file
 * beside the module when the first one fails. startup_line assembles a trace line for startup,
 * which hands it to the file writer or, when truncating, settles waiting writes and calls
 * trace_write itself. trace_write and log_write both go through write_text, which reuses a kept
 * handle or opens the file. The paths in trace_log_state, and root and module in entry_state, must
 * be set before they are used here.
 */
#include "entry/trace_log.h"

#include <cstring>
#include "entry/entry_state.h"
#include "entry/file_names.h"
#include "entry/file_writer.h"
#include "entry/path_text.h"
#include "entry/report_text.h"
#include "os/os_layer.h"

TraceLogState trace_log_state;

int sibling(HMODULE handle, char *out, const char *name) {
    char full[path_capacity];
    const uint32_t length = module_file_name(handle, full);
    // Emptied before the checks, so that on failure the caller is left with "", which write_text
    // turns down as a path.
    out[0] = '\0';
    if (length == 0) return 0;
    uint32_t cut = length;
    while (cut > 0 && full[cut - 1] != '\\' && full[cut - 1] != '/') --cut;
    if (cut == 0) return 0;
    size_t name_length = std::strlen(name);
    if (cut + name_length > path_capacity - 1) return 0;
    std::memcpy(out, full, cut);
    std::memcpy(out + cut, name, name_length + 1);
    return 1;
}

// Unlike sibling, leaves out untouched on failure, so the result must be tested. No separator is
// added between root and relative; one of them has to bring it.
int path(char *out, const char *relative) {
    size_t root_length = std::strlen(entry_state.root);
    size_t relative_length = std::strlen(relative);
    if (root_length + relative_length > path_capacity - 1) return 0;
    std::memcpy(out, entry_state.root, root_length);
    std::memcpy(out + root_length, relative, relative_length + 1);
    return 1;
}

int join(char *out, const char *a, const char *b, const char *c) {
    const size_t la = std::strlen(a), lb = std::strlen(b), lc = std::strlen(c);
    if (la + lb + lc >= path_capacity) return 0;
    std::memcpy(out, a, la);
    std::memcpy(out + la, b, lb);
    std::memcpy(out + la + lb, c, lc + 1);
    return 1;
}

namespace {

// Writes all of data to an open file; in create mode over its whole previous content.
int put(HANDLE h, const char *data, uint32_t length, WriteMode mode, bool rewind) {
    if (rewind && mode == write_create && !SetFilePointerEx(h, LARGE_INTEGER{}, nullptr, FILE_BEGIN))
        return 0;
    DWORD written = 0;
    if (!os.write_file(h, data, length, &written, nullptr) || written != length) return 0;
    // Cuts off what is left of a longer previous text: 100 bytes written over 300 would otherwise
    // keep the last 200.
    return !rewind || mode != write_create || SetEndOfFile(h);
}

}  // namespace

void close_kept(KeptFile &kept) {
    if (kept.handle != nullptr) CloseHandle(kept.handle);
    kept.handle = nullptr;
    kept.path[0] = '\0';
}

int write_text(const char *file, const char *data, uint32_t length, WriteMode mode, KeptFile *kept) {
    if (kept != nullptr) {
        if (kept->handle != nullptr && std::strcmp(kept->path, file) == 0 &&
            put(kept->handle, data, length, mode, true))
            return 1;
        // Reached when another file is kept, none is open, or the write above failed. In the last
        // case the text gets one more try below, through a newly opened handle.
        close_kept(*kept);
    }
    if (file[0] == '\0') return 0;
    DWORD access = mode == write_create ? GENERIC_WRITE : FILE_APPEND_DATA;
    DWORD disposition = mode == write_create ? CREATE_ALWAYS : OPEN_ALWAYS;
    HANDLE h = open_file(file, access, FILE_SHARE_READ | FILE_SHARE_WRITE, disposition);
    if (h == INVALID_HANDLE_VALUE) return 0;
    const int ok = put(h, data, length, mode, false);
    if (ok && kept != nullptr) {
        std::strcpy(kept->path, file);
        kept->handle = h;
    } else {
        CloseHandle(h);
    }
    return ok;
}

int trace_write(const char *text, uint32_t length, WriteMode mode, KeptFile *kept) {
    return write_text(trace_log_state.startup_path, text, length, mode, kept) ||
           write_text(trace_log_state.fallback_path, text, length, mode, kept ? kept + 1 : nullptr);
}

// kept, when given, must point at two entries: the first for file, the second for the log beside
// the module.
int log_write(const char *file, const char *text, uint32_t length, KeptFile *kept) {
    if (write_text(file, text, length, write_create, kept)) return 1;
    char local[path_capacity];
    return sibling(entry_state.module, local, "Chromaweavers.log") &&
           write_text(local, text, length, write_create, kept ? kept + 1 : nullptr);
}

void startup(const char *text, int truncate) {
    const uint32_t length = uint32_t(std::strlen(text));
    if (!truncate) {
        hand_trace(text, length);
        return;
    }
    files_settle();   // what waits belongs before the emptying
    trace_write(text, length, write_create);
}

void startup_name(const char *name) {
    char text[name_utf8_capacity];
    name = name_utf8(name, text, sizeof text);
    char printable[path_capacity];
    // A longer name goes out in pieces, each ending at a whole character.
    while (const uint32_t n = wgpath_printable(name, printable, path_capacity)) {
        startup(printable, 0);
        name += n;
    }
}

namespace {

// Room for a trace line of two messages and two whole paths.
constexpr uint32_t line_capacity = 4 * path_capacity;

struct TraceLine {
    char text[line_capacity];
    uint32_t length;
};

int line_add(TraceLine &line, const char *text) {
    const size_t n = std::strlen(text);
    // The >= keeps a byte for the terminator: with 10 bytes free, 9 characters fit.
    if (n >= line_capacity - line.length) return 0;
    std::memcpy(line.text + line.length, text, n + 1);
    line.length += uint32_t(n);
    return 1;
}

// The name's printable form, whole, or 0.
int line_add_name(TraceLine &line, const char *name) {
    char text[name_utf8_capacity];
    name = name_utf8(name, text, sizeof text);
    const uint32_t n = wgpath_printable(name, line.text + line.length, line_capacity - line.length);
    if (name[n] != '\0') return 0;
    // n counts the name's bytes taken and the bytes written alike, so it both finds the end of
    // name and moves length.
    line.length += n;
    return 1;
}

}  // namespace

void startup_line(const char *message, const char *name, const char *more,
                  const char *more_name) {
    // The line goes out in one write when it fits: each write opens and closes the file.
    TraceLine line;
    line.text[0] = '\0';
    line.length = 0;
    if (line_add(line, message) && line_add_name(line, name) &&
        (!more || (line_add(line, more) && line_add_name(line, more_name))) &&
        line_add(line, "\r\n")) {
        startup(line.text, 0);
        return;
    }
    // Nothing has gone out yet when a part does not fit, so sending the pieces from the start
    // repeats no text.
    startup(message, 0);
    startup_name(name);
    if (more) {
        startup(more, 0);
        startup_name(more_name);
    }
    startup("\r\n", 0);
}
