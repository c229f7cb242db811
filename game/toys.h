// The game's toy modules: every "*.toy" in "Resource\Toyz\" under the game's folder.
#pragma once

namespace wgtoys {

// Loads every toy module (in name order, all before any export is called), then calls
// GetLoadInfo, GetSprite, GetFilmstrip and GetDLLVersion of each on the calling thread.
// Reports each module on stdout and problems on stderr; returns the number loaded.
int load_all();

}  // namespace wgtoys
