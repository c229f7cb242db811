// The file services the palette tool uses, one structure of functions that each system
// fills (tool_files_win32.cpp, tool_files_posix.cpp) and that tests may replace to make a
// step fail. Paths are UTF-8; a path below a game folder is written with '\' and each
// system takes it its own way (the POSIX form also finds a name whatever its letter case,
// as Wine does).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class ReadStatus : uint8_t {
    read,
    missing,   // no such file
    locked,    // another program has it open, or holds a lock on it
    failed,    // it exists but cannot be read (or opened for writing, when asked)
};

struct ToolFiles {
    // The whole file. With `exclusive`, only when the tool can have it to itself for
    // writing: a file another program has open or locked is `locked`.
    ReadStatus (*read)(const std::string &file, std::vector<uint8_t> &bytes, bool exclusive);
    bool (*exists)(const std::string &path);      // a file or a folder
    bool (*is_folder)(const std::string &path);
    bool (*make_folder)(const std::string &folder);
    // Creates `file`, which must not exist, with `bytes`, and flushes it to the disk.
    bool (*write_new)(const std::string &file, const std::vector<uint8_t> &bytes);
    // Copies `from` to `to`, which must not exist.
    bool (*copy_new)(const std::string &from, const std::string &to);
    // Moves `from` onto `to`, replacing it (one step: `to` is never missing or half written).
    bool (*replace)(const std::string &from, const std::string &to);
    // Moves `from` to `to`, which must not exist.
    bool (*rename_new)(const std::string &from, const std::string &to);
    bool (*remove)(const std::string &file);
    // The full form of a path, with the system's separators; "" when it cannot be had.
    std::string (*full_path)(const std::string &path);
    // A number that differs between two tools running at once (for temporary names).
    uint32_t (*process_id)();
};

extern ToolFiles tool_files;
// The system's own services, for a test to put back.
extern const ToolFiles system_files;

// `relative` ('\' separated) below `folder` (which may end in a separator).
std::string below(const std::string &folder, const std::string &relative);
