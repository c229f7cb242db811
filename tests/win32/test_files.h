// File and process helpers shared by the Windows test programs.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// The whole file, or "<missing>" when it cannot be opened.
std::string read_file(const std::string &name);
bool write_file(const std::string &name, const std::string &data);
bool write_file(const std::string &name, const std::vector<uint8_t> &data);

// A new, empty folder under the temp folder (long path form), without trailing separator.
std::string make_work_folder(const char *prefix);
// Deletes a folder and everything in it.
void remove_tree(const std::string &folder);

// Runs the game in its folder ("Wigglings.exe ARGUMENTS"); its standard output and error go
// to game_output.txt there. Returns its exit code, 0xDEAD when it could not be started.
DWORD run_game(const std::string &folder, const std::string &arguments);
