// The files the tool edits, and the module's rules for each: an adopted save
// ("Adopted Wigglings\*.baby"), a garment file ("Resource\Clothes\*.clo") and a toy
// ("Resource\Toyz\*.toy", whose palette goes into its sidecar). Platform-free.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t module_file_limit = 0x100000;   // the module reads whole files of 1 byte to 1 MiB

enum class TargetKind : uint8_t { save, garment, toy };

struct Target {
    TargetKind kind;
    std::string game;       // the game folder, with its separator, as the full path gives it
    std::string relative;   // the file below the game folder, '\' separated
    std::string file_name;  // its name
    std::string edited;     // the file the tool writes, below the game folder: the file itself,
                            // or a toy's sidecar "Resource\Palettes\<toy file>.palette.txt"
};

// Which file `full` (a full path, '\' or '/' separated) is, by its folder, its name and the
// module's rules for each kind: 1 with *target, 0 with why it is none in *why.
int classify_target(const std::string &full, Target *target, std::string *why);

// What the module makes of a save's bytes: 1 with its baby name in *baby, 0 with why it
// does not read the save in *why.
int save_baby_name(const std::vector<uint8_t> &save, std::string *baby, std::string *why);

// The "[Palette]" reader over a whole file: its result, the name in *name.
int palette_named(const std::vector<uint8_t> &file, std::string *name);

// Whether the module reads `edited` (the new form of the target's file, `original` its
// form before) as naming `name` ("": naming none), with every rule of its kind: the size
// it reads, a save's header and baby name unchanged, a sidecar's size. 1, or 0 with why.
int edit_reads_back(TargetKind kind, const std::vector<uint8_t> &original, const std::vector<uint8_t> &edited,
                    const std::string &name, std::string *why);
