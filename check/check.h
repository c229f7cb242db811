// The check of a game folder: what the module will do there with every save, toy, garment
// and palette, and why, found by running the module's own readers and rules over the
// folder's files (and its checks of game code over the executable file).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "findings.h"
#include "reasons.h"
#include "palettes/independent_palette.h"
#include "patching/image_file.h"

struct CheckOptions {
    std::string folder;     // the game folder, UTF-8; relative to the current folder or full
    std::string pictures;   // folder for the palette pictures; empty for none
};

// Exit statuses.
constexpr int check_clean = 0;       // everything that names a palette will show it
constexpr int check_problems = 1;    // something will not
constexpr int check_no_game = 2;     // not a game folder, or it cannot be read
constexpr int check_failed = 2;      // the arguments are wrong, or the pictures cannot be written

// Runs every check over the folder into `findings`; returns the exit status. Resets the
// module's state it uses, so that it may run again in the same process.
int run_check(const CheckOptions &options, Findings &findings);

// A palette bitmap of Resource\Palettes.
struct PaletteFile {
    std::string name;    // the file name without ".bmp"
    bool usable;
    palette_t colours;   // as the module would load it
};

// What the sections share.
struct CheckContext {
    std::string root;                  // the game folder, full, with its separator
    std::vector<uint8_t> game_bytes;   // Wigglings.exe
    ImageFile game;
    bool stock_ready;                  // the game's own palette is usable
    bool gate_passed;                  // the module would install its hooks
    bool clothing_ready;               // the clothing group would install, and no companion takes
                                       // its circle call elsewhere
    bool companion;                    // Wigglings+.toy is in the toy folder
    uint32_t baby_palettes;            // palette ids given at start-up (to babies)
    std::vector<PaletteFile> palette_files;
};

// The sections, in the order of the output.
int check_game_build(CheckContext &c, Findings &f);   // 0 when there is no game to check
void check_companion(CheckContext &c, Findings &f);
void check_palette_files(CheckContext &c, Findings &f);
void check_saves(CheckContext &c, Findings &f);
void check_toys(CheckContext &c, Findings &f);
void check_garments(CheckContext &c, Findings &f);
// Writes a picture of every usable palette into `folder`, made when it is missing (the
// folder above it must exist).
struct Pictures {
    bool folder_made;   // the folder is there
    std::string why;    // why it could not be made
    int usable;         // palettes to draw
    int written;
};
Pictures write_pictures(const CheckContext &c, const std::string &folder);

// Helpers shared by the sections.
// Why the palette `name` a toy or garment names got no id, with what decides which of them
// find the table full.
Reason drawn_palette_failure(const CheckContext &c, const PaletteAdd &add, const std::string &name);
bool read_whole(const std::string &file, std::vector<uint8_t> &bytes);

// What a folder listing finds at a path (Listed: reasons.h).
Listed listed_as(const std::string &path);
// 1 when the whole file, read here whatever its size, holds a "[Palette]" section header;
// also when it cannot be read, since then nothing says it does not.
bool names_palette(const std::string &file);
// The entries that `pattern` lists, in listing order ("." and ".." left out).
struct ListedFile {
    std::string name;
    uint64_t size;
    bool folder;
};
std::vector<ListedFile> list_files(const std::string &pattern);
// The finding for a folder named like a file the module reads: the module cannot open it.
void add_folder_finding(Findings &f, const char *section, const std::string &name, const std::string &what);
