// Adding, replacing and removing the "[Palette]" sections of a file's bytes (a save, a
// garment file), found as the module's reader finds them. Every byte outside the names it
// replaces, or the sections it removes, stays as it was. Platform-free.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The section block the tool appends to a file that has none.
std::string section_block(const std::string &name);

// The file with every section header naming `name`, or with section_block(name) appended
// when it has none; *sections (which may be null) gets the number of headers replaced (0
// when appended).
std::vector<uint8_t> section_assign(const std::vector<uint8_t> &file, const std::string &name, uint32_t *sections);

// The file without its sections: each header with its name and what follows on the name's
// line when that is plain text, through its line break; a section that ends the file takes
// the line break before it along (the one section_block put there). *removed (which may be
// null) gets the number removed; 0 leaves the file as it was.
std::vector<uint8_t> section_remove(const std::vector<uint8_t> &file, uint32_t *removed);
