// File helpers of the identity tests and the index benchmark: whole-file reads and writes,
// unique work folders, and a record of every CreateFileW and FindFirstFileW call the
// program makes (its own import table entries are redirected), so that file accesses of
// the code linked into the program can be counted.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "test_files.h"


struct FileOpen {
    std::string name;   // as passed to CreateFileW, in UTF-8, without a long-path prefix
    bool opened;        // a handle was returned
    unsigned long access;
};

// Installs the recording once; returns false when CreateFileW could not be redirected.
bool watch_file_opens();

// Calls recorded since the last clear.
std::vector<FileOpen> &file_opens();
unsigned &listings_started();

// Names of the successful opens whose name begins with prefix (compared without letter
// case), with the prefix cut off.
std::vector<std::string> opened_under(const std::string &prefix);
