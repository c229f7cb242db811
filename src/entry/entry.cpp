// The toy exports the game calls and the one-time start-up run by the first GetLoadInfo.
#include "entry/entry.h"

#include <cstring>

#include "entry/entry_state.h"
#include "entry/file_names.h"
#include "entry/file_writer.h"
#include "entry/trace_log.h"
#include "os/os_layer.h"
#include "palettes/baby_identity.h"
#include "palettes/palette_table.h"
#include "patching/guarded_read_win32.h"
#include "patching/module_copy_win32.h"
#include "patching/render_install.h"
#include "version.h"

EntryState entry_state;

namespace {

constexpr char trace_name[] = "Chromaweavers_startup.txt";
constexpr char log_name[] = "Chromaweavers.log";

// Sets root to the game folder (with its separator) and logpath beside it, when that fits.
// Returns 0, with both empty, when the executable's name cannot be had in full or holds
// no separator; a log path that does not fit only leaves logpath empty.
int locate_root() {
    const uint32_t length = module_file_name(nullptr, entry_state.root);
    entry_state.logpath[0] = '\0';
    if (length == 0) return 0;
    uint32_t cut = length;
    while (cut > 0 && entry_state.root[cut - 1] != '\\' && entry_state.root[cut - 1] != '/') --cut;
    entry_state.root[cut] = '\0';
    if (cut == 0) return 0;
    path(entry_state.logpath, log_name);
    return 1;
}

void release_filebuf() {
    if (entry_state.filebuf) os.virtual_free(entry_state.filebuf, 0, MEM_RELEASE);
    entry_state.filebuf = nullptr;
}

// A copy of this module found live in the process: the trace names both files, and the
// copy stays out of the way (no log, no planes, no file read), whatever the game calls.
int stays_out_for_active_copy() {
    char other[path_capacity];
    if (!active_copy(entry_state.module, other, &entry_state.live_copy)) return 0;
    char own[path_capacity];
    module_file_name(entry_state.module, own);
    startup("Chromaweavers is already active from ", 0);
    startup_name(other);
    startup("; its copy ", 0);
    startup_name(own);
    startup(" does nothing\r\n", 0);
    entry_state.other_copy = 1;
    return 1;
}

// The start-up of the first GetLoadInfo call; 1 when the module went live.
int run_startup() {
    if (stays_out_for_active_copy() || entry_state.other_copy) return 0;
    writer_start();
    startup("GetLoadInfo reached\r\n", 0);
    entry_state.thread_id = GetCurrentThreadId();
    locate_root();
    flushlog("Startup; no hooks installed");

    entry_state.filebuf = static_cast<uint8_t *>(
        os.virtual_alloc(nullptr, filebuf_size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!entry_state.filebuf) {
        startup("Palette file buffer allocation failed\r\n", 0);
        flushlog("Palette file buffer allocation failed");
        return 0;
    }
    if (!locate_root() || !read_stock_palette(nullptr, &palette_state.stock)) {
        release_filebuf();
        startup("Stock palette unavailable\r\n", 0);
        flushlog("Stock palette unavailable");
        return 0;
    }
    index_saves();
    release_filebuf();
    startup("Stock palette ready; adopted save index built\r\n", 0);
    return install_render_hooks();
}

}  // namespace

void entry_detach() {
    writer_detach();
    guarded_copy_release();
}

void entry_attach(HINSTANCE instance) {
    entry_state.module = instance;
    sibling(nullptr, trace_log_state.startup_path, trace_name);
    sibling(instance, trace_log_state.fallback_path, trace_name);
    // A copy loaded while another copy is live must not empty that copy's trace.
    char other[path_capacity];
    if (active_copy(instance, other, &entry_state.live_copy)) {
        entry_state.other_copy = 1;
        return;
    }
    startup("Chromaweavers v" CW_VERSION_MAJOR " DLL process attach reached\r\n", 1);
}

extern "C" int GetLoadInfo() {
    if (entry_state.called++ != 0) return 0;
    if (run_startup()) {
        // The game's next calls may reach other toys, a copy of this module among them,
        // whose trace lines follow this start-up's.
        files_settle();
        return 0;
    }
    // A passive module may be unloaded by the game: neither its writer thread nor its
    // fault handler may outlive it.
    writer_stop();
    guarded_copy_release();
    return 0;
}

extern "C" int GetSprite() { return 0; }

extern "C" int GetFilmstrip() { return 0; }

extern "C" int GetDLLVersion() {
    if (!entry_state.other_copy) {
        startup("GetDLLVersion reached\r\n", 0);
        files_settle();   // the game loads its toys one after another
    }
    return int(cw_dll_version);
}
