// The game's toy modules: every "*.toy" in "Resource\Toyz\" under the game's folder.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

namespace wgtoys {

// What a toy module offered when the game called it.
struct Toy {
    std::string name;       // file name, as listed
    HMODULE module;
    uint32_t sprite;        // GetSprite(): address of its sprite object, 0 for none
    uint32_t filmstrip;     // GetFilmstrip(): address of its filmstrip, 0 for none
    uint32_t version;       // GetDLLVersion()
};

// The folder of the game executable, with its trailing separator ("" when unknown).
std::string game_folder();

// The game folder's subfolder `relative` (with its trailing separator). The system's ANSI
// calls stop at 259 characters, so a full path that leaves fewer than `room_for_names`
// characters for the names in it is given relative to the current folder instead: the
// game's own, since the game runs from its folder.
std::string game_subfolder(const char *relative, size_t room_for_names);

// Loads every toy module of the folder (in name order, all before any export is called),
// then calls GetLoadInfo, GetSprite, GetFilmstrip and GetDLLVersion of each on the calling
// thread. Reports each module on stdout and problems on stderr; returns the number loaded.
// load_all uses the toy folder of the game executable, by a relative path when the full one
// is too long for the system's ANSI calls.
int load_all();
int load_folder(const std::string &toyz);

// The loaded toy with that file name (letter case ignored), or null.
const Toy *find(const std::string &name);

// An export of the companion module "Wigglings+.toy"; null with a message when the
// companion is not loaded or has no such export.
void *companion_export(const char *name, std::string &error);

// The companion module "Wigglings+.toy" keeps a day and a night state; false when it is not
// loaded or offers no way to change it.
bool set_night(bool night, std::string &error);

// The companion's state: true at night; false by day or when it is not loaded.
bool night_state();

}  // namespace wgtoys
