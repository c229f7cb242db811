// The commands of Chromaweavers-palette over the file services of tool_files.h.
#pragma once
#include <string>
#include <vector>

// Runs the command line `args` (without the program's name): the exit status, with what
// goes to standard output in `out` and the one-line reason of a refusal (or what is wrong
// with the arguments) in `error`.
int palette_run(const std::vector<std::string> &args, std::string &out, std::string &error);

// palette_run for a program's main: what goes to standard output is written there, and a
// reason to standard error after the program's name (with where --help is for wrong
// arguments). Returns the exit status.
int palette_main(const std::vector<std::string> &args);
