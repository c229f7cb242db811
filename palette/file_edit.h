// Writing a player's file so that nothing is lost: the new bytes go to a temporary file
// beside it, are read back and checked, the old file is kept as a backup, and one move puts
// the new file in place; the file is then read back and checked once more, and put back as
// it was when that fails. Each step that fails undoes the steps before it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Whether bytes read back are what the module must find there: 1, or 0 with why.
struct ReadBack {
    int (*check)(const std::vector<uint8_t> &bytes, const void *context, std::string *why);
    const void *context;
};

struct FileEdit {
    std::string file;     // its full path
    std::string shown;    // how messages name it
    bool exists;          // it is there (and is replaced, with a backup), else it is created
    std::vector<uint8_t> bytes;   // its new bytes
    ReadBack read_back;
};

// 1 when the file now holds the new bytes, with the backup's full path in *backup ("" when
// the file was new); 0 with why in *why and the file (and its folder) as before.
int commit_edit(const FileEdit &edit, std::string *backup, std::string *why);

// Moves the file to a backup name beside it: 1 with the backup's full path, or 0 with why.
int commit_removal(const std::string &file, const std::string &shown, std::string *backup, std::string *why);

// The first of file.bak, file.2.bak, file.3.bak, ... that does not exist; "" when all up to
// file.999.bak do.
std::string free_backup_name(const std::string &file);

// The name of a file's path after its last separator.
std::string file_part(const std::string &path);
