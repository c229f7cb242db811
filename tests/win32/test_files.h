// File and process helpers shared by the Windows test programs.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// File names are UTF-8 and reach the system in its long-path form, so that they may be
// longer than 259 characters and hold any character.
std::wstring long_path(const std::string &name);

// The whole file, or "<missing>" when it cannot be opened.
std::string read_file(const std::string &name);
bool write_file(const std::string &name, const std::string &data);
bool write_file(const std::string &name, const std::vector<uint8_t> &data);
bool make_folder(const std::string &name);
// The status line of the module's report (its second line); "<none>" when it has none.
std::string status_line(const std::string &report);
// Text of the ANSI code page in UTF-8, converted by the system (as a name the game keeps
// in that code page should appear in the trace and the log).
std::string ansi_as_utf8(const std::string &ansi);
// How many times `part` stands in `text`, overlapping ones included.
size_t occurrences(const std::string &text, const std::string &part);
bool copy_file(const std::string &from, const std::string &to);

// A new, empty folder under the temp folder (long path form), without trailing separator.
std::string make_work_folder(const char *prefix);
// A new folder under parent whose path, with its trailing separator (returned with it), is
// `length` characters: a chain of folders of at most 202 characters each.
std::string make_long_folder(const std::string &parent, size_t length);
// Copies a folder and everything in it into `to` (made if missing), but for the names at
// its top for which `leave_out`, when given, is true.
bool copy_tree(const std::string &from, const std::string &to,
               bool (*leave_out)(const std::wstring &name) = nullptr);
// Deletes a folder and everything in it.
void remove_tree(const std::string &folder);

// Runs the game in its folder ("Wigglings.exe ARGUMENTS"); its standard output and error go
// to game_output.txt there. Returns its exit code, 0xDEAD when it could not be started.
DWORD run_game(const std::string &folder, const std::string &arguments);
// Runs a command line in `folder` with its standard output and error going to the file
// `output`; its exit code, 0xDEAD when it could not be started.
DWORD run_program(const std::string &command, const std::string &folder, const std::string &output);
// The same without waiting: the process handle, or null when it could not be started.
HANDLE start_program(const std::string &command, const std::string &folder, const std::string &output);
