// File locations and writers of the start-up trace and the status log.
#pragma once
#include <windows.h>
#include <cstdint>

constexpr uint32_t path_capacity = 768;   // 767 characters and the terminator
constexpr uint32_t status_capacity = 128; // a report's status line: 127 characters at most

struct TraceLogState {
    char startup_path[path_capacity];    // executable's folder + trace name
    char fallback_path[path_capacity];   // module's folder + trace name
};

extern TraceLogState trace_log_state;

enum WriteMode { write_create, write_append };

int sibling(HMODULE handle, char *out, const char *name);
int path(char *out, const char *relative);
// Joins up to three pieces into out (path_capacity bytes); 0 when they do not fit.
int join(char *out, const char *a, const char *b, const char *c = "");
// A file that the file writer keeps open from one write to the next (file_writer.h): the
// path it was opened for, and its handle (null: closed).
struct KeptFile {
    char path[path_capacity];
    HANDLE handle;
};
void close_kept(KeptFile &kept);

// Writes `data` to `file`: opened, written and closed; or, with `kept`, through that open
// file when it is `file`, else opened and kept open after a write that succeeded.
int write_text(const char *file, const char *data, uint32_t length, WriteMode mode,
               KeptFile *kept = nullptr);
// Trace text to the trace, else to the trace beside the module; 1 when one of them took it.
// `kept`, if given, holds two files, for the trace and for the one beside the module.
int trace_write(const char *text, uint32_t length, WriteMode mode, KeptFile *kept = nullptr);
// A report to `file`, else to the log beside the module; 1 when one of them took it.
int log_write(const char *file, const char *text, uint32_t length, KeptFile *kept = nullptr);
// Hands trace text to the file writer (file_writer.h); the process-attach line (truncate
// non-zero) empties the trace and is written at once.
void startup(const char *text, int truncate);
// Appends a file name or path to the trace in its printable form (wgpath_printable) of
// UTF-8: a name that is no UTF-8 text is read in the ANSI code page (name_utf8).
void startup_name(const char *name);
// One trace line: a message and a name, then optionally a second message and name; the
// names in their printable form.
void startup_line(const char *message, const char *name, const char *more = nullptr,
                  const char *more_name = nullptr);
// Writes the status report; `status` is one line, cut to 127 characters.
void flushlog(const char *status);
