// The installation of the render hooks in process, under Wine: the whole start-up of the
// first GetLoadInfo call runs against the stand-in game's code at its fixed addresses (this
// program carries the game's stock palette as its own resource, like the game). Every
// failure row of the sequence is made to happen, through a changed game byte or through
// the OS layer, and the game's code, the planes, the trace and the report are checked;
// finally the built module is loaded into the program: freed after a refusal it leaves no
// fault handler behind, and beside the installed hooks it is refused.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "entry/entry.h"
#include "entry/entry_state.h"
#include "entry/file_writer.h"
#include "entry/trace_log.h"
#include "game/game.h"
#include "game/game_calls.h"
#include "game/game_slots.h"
#include "harness.h"
#include "patching_game.h"
#include "test_files.h"
#include "os/os_layer.h"
#include "patching/detour_bytes.h"
#include "patching/entry_signatures.h"
#include "patching/camera_group.h"
#include "patching/clothing_sites.h"
#include "patching/native_detour_win32.h"
#include "patching/outline_sites.h"
#include "patching/patch_state.h"
#include "patching/render_install.h"
#include "chair/chair_hooks.h"
#include "outline/outline_hooks.h"
#include "photo/camera_hook.h"
#include "present/present.h"
#include "render/baby_draw_hook.h"
#include "render/render_arena.h"
#include "render/render_state.h"
#include "render/stage_draw_hook.h"
#include "texture/texture_import.h"

namespace {

std::string folder;       // the program's own folder, with its separator
std::string trace_file;   // trace of the module linked into this program
std::string log_file;     // report, beside the executable (both copies write it)

std::string log_status() { return status_line(read_file(log_file)); }

// The trace after the start-up's own lines, up to the installation.
const char startup_done[] = "Stock palette ready; adopted save index built\r\n";
std::string after_startup(const std::string &trace) {
    const size_t at = trace.find(startup_done);
    return at == std::string::npos ? "<start-up incomplete>"
                                   : trace.substr(at + sizeof startup_done - 1);
}

using game::addr;
using game::call_destination;
using game::code;

struct Essential {
    uint32_t kind;
    uint32_t entry;
    const uint8_t *expected;
    uint32_t length;
    uint32_t handler;
};

std::vector<Essential> essentials() {
    return {
        {1, stage_draw_entry, stage_sig, sizeof stage_sig, addr(reinterpret_cast<const void *>(&draw))},
        {5, baby_draw_entry, baby_draw_sig, sizeof baby_draw_sig, addr(reinterpret_cast<const void *>(&baby))},
        {2, xcopy_entry, xcopy_sig, sizeof xcopy_sig, addr(reinterpret_cast<const void *>(&copy))},
    };
}

bool entry_intact(const Essential &e) { return std::memcmp(code(e.entry), e.expected, e.length) == 0; }

// The jump to the handler, padded with nops to the prologue's length.
bool entry_detoured(const Essential &e) {
    if (!jump_matches(code(e.entry), e.entry, e.handler)) return false;
    for (uint32_t i = branch_size; i < e.length; ++i)
        if (code(e.entry)[i] != op_nop) return false;
    return true;
}

std::string hex_bytes(const uint8_t *bytes, uint32_t n) {
    std::string s;
    char pair[4];
    for (uint32_t i = 0; i < n; ++i) {
        std::snprintf(pair, sizeof pair, "%02X ", bytes[i]);
        s += pair;
    }
    return s;
}

std::string hex_line(const char *label, uint32_t value) {
    char text[64];
    std::snprintf(text, sizeof text, "%s0x%08X\r\n", label, value);
    return text;
}

// The trace text the gate's refusal leaves for the live bytes of the three entries.
std::string gate_diagnostics(const std::string &branch_module) {
    std::string s = hex_line("Executable base: ", 0x400000);
    for (const Essential &e : essentials()) {
        s += hex_line("Entry address: ", e.entry);
        s += "Expected / actual bytes: " + hex_bytes(e.expected, e.length) + " / " +
             hex_bytes(code(e.entry), e.length) + "\r\n";
        if (code(e.entry)[0] == op_jump) {
            s += hex_line("Existing branch target: ", branch_destination(code(e.entry), e.entry));
            s += "Branch target module: " + branch_module + "\r\n";
        }
    }
    return s;
}

// ---------------------------------------------------------------------------------------
// The OS layer as the tests see it: every call is recorded, and one of them may be refused.

struct OsLog {
    std::vector<uint32_t> entry_flushes;    // game entries written, in order
    int exec_allocs;                        // trampoline blocks asked for
    int refuse_exec_alloc;                  // refuse this trampoline allocation (1-based)
    bool refuse_arena;
    bool refuse_pin;
    int pins;
    DWORD pin_flags;
    uint32_t pin_address;
    uint32_t arena_freed;                   // address of an arena-sized release, if any
};
OsLog os_log;

LPVOID WINAPI test_alloc(LPVOID at, SIZE_T size, DWORD type, DWORD protect) {
    if (protect == PAGE_EXECUTE_READWRITE) {
        ++os_log.exec_allocs;
        if (os_log.exec_allocs == os_log.refuse_exec_alloc) return nullptr;
    }
    if (size == arena_size && os_log.refuse_arena) return nullptr;
    return VirtualAlloc(at, size, type, protect);
}

BOOL WINAPI test_free(LPVOID at, SIZE_T size, DWORD type) {
    if (at != nullptr && at == render_state.arena) os_log.arena_freed = addr(at);
    return VirtualFree(at, size, type);
}

// Every write into game code ends with a flush of the bytes written.
BOOL WINAPI test_flush(HANDLE process, LPCVOID at, SIZE_T size) {
    for (uint32_t entry : {stage_draw_entry, baby_draw_entry, xcopy_entry})
        if (addr(at) == entry) os_log.entry_flushes.push_back(entry);
    return FlushInstructionCache(process, at, size);
}

BOOL WINAPI test_module_handle(DWORD flags, LPCSTR name, HMODULE *module) {
    if (flags & GET_MODULE_HANDLE_EX_FLAG_PIN) {
        ++os_log.pins;
        os_log.pin_flags = flags;
        os_log.pin_address = addr(name);
        if (os_log.refuse_pin) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    return GetModuleHandleExA(flags, name, module);
}

// The call sites the optional groups rewrite, with the game's own bytes, put back between
// cases so that each start-up finds the game as it was.
struct OriginalSite {
    uint32_t site;
    uint8_t bytes[5];
};
constexpr OriginalSite optional_sites[] = {
    {texture_site::convert_call, {0xE8, 0xF9, 0x04, 0x00, 0x00}},
};

// The clothing and outline call sites and the game routines they call.
constexpr uint32_t group_calls[][2] = {
    {0x48D9C3, 0x48B33A}, {0x48D9EB, 0x4A5B8B}, {0x48DA50, 0x48B894}, {0x48BD02, 0x4906FB},
    {0x48BD50, 0x4906FB}, {0x48BD89, 0x4906FB}, {0x48BDC2, 0x4906FB}, {0x48BECA, 0x4902CE},
    {0x48C22A, 0x478F62}, {0x48C271, 0x4794D4}, {0x48C319, 0x478F62}, {0x48C398, 0x4794D4},
};

void restore_optional_sites() {
    for (const OriginalSite &o : optional_sites)
        if (std::memcmp(reinterpret_cast<const void *>(uintptr_t(o.site)), o.bytes, 5) != 0)
            CHECK(cloth_patch_write(o.site, o.bytes, nullptr));
    for (const auto &c : group_calls) {
        uint8_t call[branch_size];
        build_branch(call, op_call, c[0], c[1]);
        if (std::memcmp(reinterpret_cast<const void *>(uintptr_t(c[0])), call, branch_size) != 0)
            CHECK(cloth_patch_write(c[0], call, nullptr));
    }
}

// A module as the game first meets it: nothing started, nothing installed.
void fresh_module() {
    restore_optional_sites();
    for (DetourRecord *records : {hooks, chair_hooks})
        for (int k = 0; k < 3; ++k) {
            if (records[k].installed) CHECK(wg15_remove_detour(&records[k]));
            records[k] = {};
        }
    CHECK(game::restore_camera_code());
    photo_draw_hook = {};
    free_buffers();
    render_state = {};
    patch_state = {};
    entry_state = {};
    orig_draw = nullptr;
    orig_baby = nullptr;
    orig_copy = nullptr;
    std::strcpy(trace_log_state.startup_path, trace_file.c_str());
    std::strcpy(trace_log_state.fallback_path, trace_file.c_str());
    startup("attach\r\n", 1);
    DeleteFileA(log_file.c_str());
    os_reset();
    os_log = OsLog{};
    os.virtual_alloc = test_alloc;
    os.virtual_free = test_free;
    os.flush_instruction_cache = test_flush;
    os.get_module_handle_ex = test_module_handle;
}

void check_nothing_installed() {
    CHECK_EQ(patch_state.active, 0u);
    for (const Essential &e : essentials()) CHECK(entry_intact(e));
    for (const DetourRecord &r : hooks) CHECK_EQ(uint32_t(r.installed), 0u);
    CHECK(render_state.arena == nullptr);
    CHECK(render_state.before == nullptr && render_state.owner == nullptr);
}

uint8_t stage_object[16];
uint8_t sprite_object[16] = {0x00, 0x00, 0x6C, 0x00};
int game_stage_draws = 0;

// The game's stage draw as far as these tests need it: it only counts.
void __cdecl stage_slot(void *, void *, Drawport *, uint32_t) { ++game_stage_draws; }

// One stage draw through the game's entry.
void draw_once(Drawport *port) {
    wgcall::at<wgcall::StageDrawFn>(wgmap::stage_draw)(stage_object, sprite_object, port, 0);
}

// The trace of a whole installation after the start-up's own lines.
const char installed_trace[] =
    "Render buffers allocated\r\nNative outline ownership call sites installed\r\n"
    "Shared filmstrip and pixel copy entry hooks installed\r\nNative clothing call sites installed\r\n"
    "Native photo selection count fix installed\r\n"
    "Camera sprite call wrapper installed\r\n"
    "Native photo hooks installed (direct RGB camera return)\r\n"
    "Indexed custom texture hook installed\r\nRender hooks installed\r\n";

// ---------------------------------------------------------------------------------------

TEST_CASE(the_first_getloadinfo_installs_the_three_detours_and_goes_live) {
    fresh_module();
    GetLoadInfo();
    CHECK_EQ(patch_state.active, 1u);
    const std::vector<Essential> all = essentials();
    for (size_t k = 0; k < all.size(); ++k) {
        CHECK(entry_detoured(all[k]));
        CHECK_EQ(uint32_t(hooks[k].installed), 1u);
        CHECK(hooks[k].trampoline != nullptr);
        if (hooks[k].trampoline)
            CHECK(std::memcmp(hooks[k].trampoline, all[k].expected, all[k].length) == 0);
    }
    CHECK(reinterpret_cast<uint8_t *>(orig_draw) == hooks[0].trampoline);
    CHECK(reinterpret_cast<uint8_t *>(orig_baby) == hooks[1].trampoline);
    CHECK(reinterpret_cast<uint8_t *>(orig_copy) == hooks[2].trampoline);
    CHECK(render_state.arena != nullptr);
    CHECK(render_state.before == render_state.arena + 0x10E0000);
    // Pinned by the address of GetLoadInfo.
    CHECK_EQ(os_log.pins, 1);
    CHECK_EQ(uint32_t(os_log.pin_flags),
             uint32_t(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN));
    CHECK_EQ(os_log.pin_address, addr(reinterpret_cast<const void *>(&GetLoadInfo)));
    CHECK_STR(after_startup(read_file(trace_file)), installed_trace);
    CHECK_STR(log_status(), "Installed native stage, baby draw, XCopyBits. Dynamic baby name matching.");
    // The game's stage draw now reaches the hook.
    Drawport *port = wg::drawport_create(32, 16, 1);
    draw_once(port);
    CHECK_EQ(render_state.draws, 1u);
    CHECK_EQ(game_stage_draws, 1);
    wg::drawport_destroy(port);
    // Later calls only count.
    GetLoadInfo();
    CHECK_EQ(entry_state.called, 2u);
    CHECK_STR(after_startup(read_file(trace_file)), installed_trace);
}

struct ChangedByte {
    const char *what;
    uint32_t address;
};

TEST_CASE(one_changed_byte_in_a_gated_prologue_installs_nothing) {
    const ChangedByte cases[] = {
        {"stage draw", stage_draw_entry + 5},
        {"BabySprite::Draw", baby_draw_entry + 3},
        {"XCopyBits", xcopy_entry + 5},
    };
    for (const ChangedByte &c : cases) {
        fresh_module();
        const uint8_t original = *code(c.address);
        const uint8_t changed = uint8_t(original + 1);
        DWORD previous = 0;
        CHECK(VirtualProtect(code(c.address), 1, PAGE_EXECUTE_READWRITE, &previous));
        *code(c.address) = changed;
        const std::string expected = gate_diagnostics("");
        GetLoadInfo();
        const int failures = harness::current_failures;
        CHECK_EQ(int(*code(c.address)), int(changed));   // the game's code as it was
        *code(c.address) = original;
        VirtualProtect(code(c.address), 1, previous, &previous);
        check_nothing_installed();
        CHECK_EQ(os_log.pins, 0);
        CHECK_STR(log_status(), "Native entry signatures differ; no hooks installed");
        CHECK_STR(after_startup(read_file(trace_file)), expected);
        if (harness::current_failures != failures) std::printf("    case: %s\n", c.what);
    }
}

struct EarlyStop {
    const char *what;
    void (*inject)();
    const char *trace;    // after the start-up's own lines
    const char *status;
    bool arena_released;
};

TEST_CASE(failures_before_the_detours_stop_with_their_messages) {
    const EarlyStop cases[] = {
        {"arena refused", [] { os_log.refuse_arena = true; },
         "Render buffer allocation failed\r\n", "Render buffer allocation failed", false},
        {"pin refused", [] { os_log.refuse_pin = true; },
         "Render buffers allocated\r\nModule pin failed\r\n", "Module pin failed", true},
        {"screen copy record already used",
         [] { hooks[2].trampoline = reinterpret_cast<uint8_t *>(uintptr_t(0x1000)); },
         "Render buffers allocated\r\n", "Hook preparation failed", true},
    };
    for (const EarlyStop &c : cases) {
        fresh_module();
        c.inject();
        GetLoadInfo();
        const int failures = harness::current_failures;
        hooks[2].trampoline = nullptr;
        check_nothing_installed();
        CHECK_EQ(os_log.exec_allocs, 0);
        CHECK(os_log.entry_flushes.empty());
        CHECK_EQ(os_log.arena_freed != 0, c.arena_released);
        CHECK_STR(after_startup(read_file(trace_file)), c.trace);
        CHECK_STR(log_status(), c.status);
        if (harness::current_failures != failures) std::printf("    case: %s\n", c.what);
    }
}

// The executable's name the next start-up is given (the system's answer: a name that does
// not fit is cut short and reported with the buffer's size).
std::wstring given_executable;
DWORD WINAPI given_module_file_name(HMODULE module, LPWSTR out, DWORD size) {
    if (module != nullptr) return GetModuleFileNameW(module, out, size);
    const DWORD n = DWORD(given_executable.size());
    const DWORD kept = n < size ? n : size - 1;
    given_executable.copy(out, kept);
    out[kept] = L'\0';
    return n < size ? n : size;
}

struct GameFolder {
    const char *what;
    std::wstring executable;
    bool starts;              // the start-up runs to its end
    uint32_t logpath_length;  // 0: no log path
};

// The game folder decides whether the start-up runs; the log path only where the log goes.
TEST_CASE(only_the_game_folder_decides_the_second_location_of_the_game_directory) {
    const std::wstring exe = L"\\Wigglings.exe";
    const GameFolder cases[] = {
        {"log path of 767 characters", L"C:\\" + std::wstring(746, L'g') + exe, true, 767},
        {"log path of 768 characters", L"C:\\" + std::wstring(747, L'g') + exe, true, 0},
        {"log path of 771 characters", L"C:\\" + std::wstring(750, L'g') + exe, true, 0},
        {"name of 768 characters", L"C:\\" + std::wstring(751, L'g') + exe, false, 0},
        {"name without a separator", L"Wigglings.exe", false, 0},
    };
    for (const GameFolder &c : cases) {
        fresh_module();
        given_executable = c.executable;
        os.get_module_file_name = given_module_file_name;
        GetLoadInfo();
        os.get_module_file_name = GetModuleFileNameW;
        const int failures = harness::current_failures;
        const std::string trace = read_file(trace_file);
        if (c.starts) {
            CHECK_STR(after_startup(trace), installed_trace);
            CHECK_EQ(patch_state.active, 1u);
        } else {
            CHECK_STR(trace, "attach\r\nGetLoadInfo reached\r\nStock palette unavailable\r\n");
            check_nothing_installed();
        }
        CHECK_EQ(std::strlen(entry_state.logpath), c.logpath_length);
        if (harness::current_failures != failures) std::printf("    case: %s\n", c.what);
    }
}

struct LateStop {
    int refused;                          // trampoline allocation refused (1-based)
    std::vector<int> written;             // entries written, by record, in order
};

TEST_CASE(a_failed_install_removes_the_detours_before_it_in_reverse_order) {
    const std::vector<Essential> all = essentials();
    const LateStop cases[] = {
        {1, {}},
        {2, {0, 0}},
        {3, {0, 1, 1, 0}},   // the screen copy fails after stage draw and baby draw
    };
    for (const LateStop &c : cases) {
        fresh_module();
        os_log.refuse_exec_alloc = c.refused;
        GetLoadInfo();
        const int failures = harness::current_failures;
        check_nothing_installed();
        CHECK(os_log.arena_freed != 0);
        std::vector<uint32_t> want;
        for (int k : c.written) want.push_back(all[size_t(k)].entry);
        CHECK(os_log.entry_flushes == want);
        CHECK_STR(after_startup(read_file(trace_file)), "Render buffers allocated\r\n");
        CHECK_STR(log_status(), "Hook installation failed; rolled back");
        // The removed detours keep their trampolines, the refused one has none.
        for (int k = 0; k < 3; ++k) CHECK_EQ(hooks[k].trampoline != nullptr, k < c.refused - 1);
        CHECK(reinterpret_cast<uint8_t *>(orig_draw) == hooks[0].trampoline);
        CHECK(orig_copy == nullptr);
        if (harness::current_failures != failures) std::printf("    refused: %d\n", c.refused);
    }
}

// ---------------------------------------------------------------------------------------
// The optional groups: each fails on its own in turn while every other one installs.

enum Group { clothing_group, chair_group, outline_group, camera_group, selection_group,
             sprite_group, texture_group, group_count };

// The trace lines of each group when it installs, in the installation's order.
const char *const installed_lines[group_count] = {
    "Native clothing call sites installed\r\n",
    "Shared filmstrip and pixel copy entry hooks installed\r\n",
    "Native outline ownership call sites installed\r\n",
    "Native photo hooks installed (direct RGB camera return)\r\n",
    "Native photo selection count fix installed\r\n",
    "Camera sprite call wrapper installed\r\n",
    "Indexed custom texture hook installed\r\n",
};
constexpr Group trace_order[group_count] = {outline_group, chair_group, clothing_group,
                                            selection_group, sprite_group, camera_group,
                                            texture_group};

bool call_leads(uint32_t site, uint32_t destination) { return call_destination(site) == destination; }

// 1 when the group's code is in the game as its installation leaves it.
bool group_in_place(Group g) {
    switch (g) {
    case clothing_group:
        for (const CallSitePatch &p : cloth_patches)
            if (!call_leads(p.site, p.handler)) return false;
        return true;
    case outline_group:
        for (const CallSitePatch &p : outline_patches)
            if (!call_leads(p.site, p.handler)) return false;
        return true;
    case chair_group:
        return jump_matches(code(key_copy_entry), key_copy_entry, addr(reinterpret_cast<const void *>(&chair_key))) &&
               jump_matches(code(plain_copy_entry), plain_copy_entry, addr(reinterpret_cast<const void *>(&chair_plain))) &&
               jump_matches(code(film_entry), film_entry, addr(reinterpret_cast<const void *>(&chair_film)));
    case camera_group:
        return jump_matches(code(photo_draw_entry), photo_draw_entry, addr(reinterpret_cast<const void *>(&photo_draw))) &&
               call_leads(0x4F67D6, addr(reinterpret_cast<const void *>(&photo_make)));
    case selection_group:
        return std::memcmp(code(photo_selection_site), photo_selection_fixed.data(),
                           photo_selection_size) == 0;
    case sprite_group:
        return call_leads(camera_sprite_site, addr(reinterpret_cast<const void *>(&photo_sprite))) &&
               code(camera_sprite_site)[branch_size] == op_nop;
    case texture_group:
        return call_leads(texture_site::convert_call, addr(reinterpret_cast<const void *>(&texture_convert)));
    case group_count:
        break;
    }
    return false;
}

void write_byte(uint32_t address, uint8_t value) { CHECK(game::poke(address, &value, 1)); }

// A call at `site` that leads elsewhere: its displacement's lowest byte is changed.
constexpr uint32_t elsewhere = 0x0048BD02;   // clothing row 3
uint32_t changed_target(uint32_t site) {
    return branch_destination(code(site), site) + 1;
}

struct GroupFailure {
    const char *what;
    Group group;
    void (*inject)();
    const char *lines;                   // the group's trace lines when it fails
    std::vector<std::string> rows;       // report rows as the failure leaves them
};

std::string report_with(std::string report, const std::vector<std::string> &rows) {
    for (const std::string &row : rows) {
        const std::string label = row.substr(0, row.find(": ") + 2);
        const size_t at = report.find("\r\n" + label);
        CHECK(at != std::string::npos);
        if (at == std::string::npos) continue;
        const size_t end = report.find("\r\n", at + 2);
        report.replace(at + 2, end - at - 2, row);
    }
    return report;
}

TEST_CASE(each_optional_group_fails_on_its_own_and_leaves_the_others_installed) {
    const std::string installed_report =
        read_file(std::string(CW_TEST_DATA) + "\\installed_report.txt");
    // The clothing conflict's target: the changed call's destination.
    fresh_module();
    const uint32_t conflict = changed_target(elsewhere);
    char clothing_lines[256];
    std::snprintf(clothing_lines, sizeof clothing_lines,
                  "Clothing call sites unavailable; baseline renderer retained\r\n"
                  "Clothing conflict site: 0x%08X\r\nClothing conflict target: 0x%08X\r\n",
                  elsewhere, conflict);
    char target_row[64];
    std::snprintf(target_row, sizeof target_row, "Clothing conflict target: 0x%08X", conflict);
    const GroupFailure failures[] = {
        {"a clothing call site leads elsewhere", clothing_group,
         [] { write_byte(elsewhere + 1, uint8_t(code(elsewhere)[1] + 1)); }, clothing_lines,
         {"Clothing hooks installed: 0", "Clothing conflict site: 0x0048BD02", target_row}},
        {"the plain copy loop's trampoline is refused", chair_group,
         [] { os_log.refuse_exec_alloc = 5; },   // after the three essential ones and one
         "Shared foreground hooks unavailable\r\n", {"High chair hook installed: 0"}},
        {"an outline call site leads elsewhere", outline_group,
         [] { write_byte(0x48C319 + 1, uint8_t(code(0x48C319)[1] + 1)); },
         "Outline ownership call sites unavailable; previous renderer retained\r\n",
         {"Outline ownership hooks installed: 0"}},
        {"the camera's DIB call leads elsewhere", camera_group,
         [] { write_byte(0x4F67D6 + 1, uint8_t(code(0x4F67D6)[1] + 1)); },
         "Native photo hooks unavailable\r\n",
         {"Photo hooks installed: 0", "Photo selection fix installed: 0", "Photo toy hook installed: 0"}},
        {"one byte of the selection loop differs", selection_group,
         [] { write_byte(photo_selection_site + 29, 0xAC); },
         "Native photo selection bytes differ; original retained\r\n",
         {"Photo selection fix installed: 0"}},
        {"the camera sprite call differs", sprite_group,
         [] { write_byte(camera_sprite_site + 2, 0x88); },
         "Camera sprite call differs; toy photo capture unavailable\r\n",
         {"Photo toy hook installed: 0"}},
        {"the texture conversion call leads elsewhere", texture_group,
         [] { write_byte(texture_site::convert_call + 1, uint8_t(code(texture_site::convert_call)[1] + 1)); },
         "Texture hook unavailable; native texture loading retained\r\n",
         {"Texture index hook installed: 0"}},
    };
    // With nothing changed, everything installs and the report is the installation's.
    fresh_module();
    GetLoadInfo();
    for (int g = 0; g < group_count; ++g) CHECK(group_in_place(Group(g)));
    CHECK_STR(read_file(log_file), installed_report);
    for (const GroupFailure &f : failures) {
        const int before = harness::current_failures;
        fresh_module();
        f.inject();
        GetLoadInfo();
        CHECK_EQ(patch_state.active, 1u);
        // Without the camera detour neither the selection loop nor the sprite call is
        // looked at, and the camera's failure line stands in for their lines.
        const auto follows = [&](Group g) {
            return f.group == camera_group && (g == selection_group || g == sprite_group);
        };
        std::string trace = "Render buffers allocated\r\n";
        for (Group g : trace_order) {
            CHECK_EQ(group_in_place(g), g != f.group && !follows(g));
            if (!follows(g)) trace += g == f.group ? f.lines : installed_lines[g];
        }
        CHECK_STR(after_startup(read_file(trace_file)), trace + "Render hooks installed\r\n");
        CHECK_STR(read_file(log_file), report_with(installed_report, f.rows));
        if (harness::current_failures != before) std::printf("    case: %s\n", f.what);
    }
    fresh_module();
}

// The host's own handler of a test exception, called after every handler registered first.
constexpr DWORD test_exception = 0xE0C0FFEE;
int host_handled = 0;
LONG CALLBACK host_handler(EXCEPTION_POINTERS *info) {
    if (info->ExceptionRecord->ExceptionCode != test_exception) return EXCEPTION_CONTINUE_SEARCH;
    ++host_handled;
    return EXCEPTION_CONTINUE_EXECUTION;
}

// The built module, loaded by a host whose game build it refuses (one prologue byte is
// changed) or never started, then freed: it leaves no fault handler behind, so an exception
// raised afterwards reaches the host's own handler instead of code that is gone.
TEST_CASE(a_passive_module_that_is_freed_leaves_no_fault_handler_behind) {
    const bool started[] = {true, false};
    for (bool start : started) {
        fresh_module();
        const std::string copy_path = folder + "Chromaweavers Unloaded.toy";
        CHECK(CopyFileA(CW_MODULE, copy_path.c_str(), FALSE));
        const uint32_t changed_at = stage_draw_entry + 5;
        DWORD previous = 0;
        CHECK(VirtualProtect(code(changed_at), 1, PAGE_EXECUTE_READWRITE, &previous));
        ++*code(changed_at);
        HMODULE module = LoadLibraryA(copy_path.c_str());
        CHECK(module != nullptr);
        if (module && start) {
            auto load_info = reinterpret_cast<int(__cdecl *)()>(
                reinterpret_cast<void *>(GetProcAddress(module, "GetLoadInfo")));
            CHECK(load_info != nullptr);
            if (load_info) load_info();
            CHECK_STR(log_status(), "Native entry signatures differ; no hooks installed");
        }
        --*code(changed_at);
        VirtualProtect(code(changed_at), 1, previous, &previous);
        if (module) CHECK(FreeLibrary(module));
        CHECK(GetModuleHandleA(copy_path.c_str()) == nullptr);   // unloaded: it was not pinned

        PVOID handler = AddVectoredExceptionHandler(0, host_handler);
        host_handled = 0;
        RaiseException(test_exception, 0, 0, nullptr);
        CHECK_EQ(host_handled, 1);
        RemoveVectoredExceptionHandler(handler);
        DeleteFileA(copy_path.c_str());
    }
}

// With the hooks in place, the built module (loaded like a toy) and a second run of the
// sequence both find the entries redirected. The hooks lead into this program, not into
// another copy of the built module, so the module takes them for another module's and
// refuses at the gate.
TEST_CASE(a_second_copy_of_the_module_is_refused_at_the_gate) {
    fresh_module();
    GetLoadInfo();
    CHECK_EQ(patch_state.active, 1u);
    char exe[MAX_PATH * 2];
    const DWORD n = GetModuleFileNameA(nullptr, exe, sizeof exe);
    const std::string program(exe, n);
    const std::string expected = gate_diagnostics(program);
    std::vector<uint8_t> before[3];
    for (int k = 0; k < 3; ++k)
        before[k].assign(code(essentials()[size_t(k)].entry), code(essentials()[size_t(k)].entry) + 9);

    const std::string copy_path = folder + "Chromaweavers Copy.toy";
    const std::string copy_trace = folder + "Chromaweavers_startup.txt";
    CHECK(CopyFileA(CW_MODULE, copy_path.c_str(), FALSE));
    HMODULE second = LoadLibraryA(copy_path.c_str());
    CHECK(second != nullptr);
    if (second) {
        using Export = int(__cdecl *)();
        auto load_info = reinterpret_cast<Export>(reinterpret_cast<void *>(GetProcAddress(second, "GetLoadInfo")));
        CHECK(load_info != nullptr);
        if (load_info) load_info();
        const std::string trace = read_file(copy_trace);
        CHECK_STR(after_startup(trace), expected);
        CHECK_STR(log_status(), "Native entry signatures differ; no hooks installed");
    }
    for (int k = 0; k < 3; ++k)
        CHECK(std::memcmp(before[k].data(), code(essentials()[size_t(k)].entry), 9) == 0);
    CHECK_EQ(patch_state.active, 1u);
    Drawport *port = wg::drawport_create(32, 16, 1);
    draw_once(port);
    CHECK_EQ(render_state.draws, 1u);

    // The sequence run a second time in this module stops at the gate the same way and
    // keeps the planes of the first run.
    uint8_t *arena = render_state.arena;
    startup("attach\r\n", 1);
    CHECK_EQ(install_render_hooks(), 0);
    files_settle();   // the first run's writer thread writes the trace: what it has, now
    CHECK_STR(read_file(trace_file), "attach\r\n" + expected);
    CHECK_STR(log_status(), "Native entry signatures differ; no hooks installed");
    CHECK(render_state.arena == arena);
    for (const Essential &e : essentials()) CHECK(entry_detoured(e));
    draw_once(port);
    CHECK_EQ(render_state.draws, 2u);
    wg::drawport_destroy(port);
    if (second) FreeLibrary(second);
}

using Export = int(__cdecl *)();
Export export_of(HMODULE module, const char *name) {
    return reinterpret_cast<Export>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}

// Two copies of the built module: the first goes live, the second, loaded afterwards,
// finds it behind the game's entries. The second leaves the first's trace as it was (no
// truncation at its attach), adds one line naming both files, writes no log and stays
// unpinned. Last of all: the first copy's hooks stay in the game's code.
TEST_CASE(a_copy_loaded_after_another_went_live_stays_out) {
    fresh_module();
    const std::string live_path = folder + "Chromaweavers Live.toy", late_path = folder + "Chromaweavers Late.toy";
    const std::string trace = folder + "Chromaweavers_startup.txt";
    CHECK(CopyFileA(CW_MODULE, live_path.c_str(), FALSE));
    CHECK(CopyFileA(CW_MODULE, late_path.c_str(), FALSE));
    HMODULE live = LoadLibraryA(live_path.c_str());
    CHECK(live != nullptr);
    if (!live) return;
    export_of(live, "GetLoadInfo")();
    // The game's stage draw entry now jumps into the live copy.
    HMODULE holder = nullptr;
    CHECK_EQ(int(code(stage_draw_entry)[0]), int(op_jump));
    CHECK(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                             reinterpret_cast<LPCSTR>(uintptr_t(branch_destination(code(stage_draw_entry),
                                                                                   stage_draw_entry))),
                             &holder) &&
          holder == live);
    const std::string live_trace = read_file(trace), live_log = read_file(log_file);
    CHECK(after_startup(live_trace).find("Render hooks installed\r\n") != std::string::npos);

    HMODULE late = LoadLibraryA(late_path.c_str());
    CHECK(late != nullptr);
    if (!late) return;
    CHECK_STR(read_file(trace), live_trace);   // attached without emptying the trace
    export_of(late, "GetLoadInfo")();
    CHECK_EQ(uint32_t(export_of(late, "GetDLLVersion")()), 0x11000000u);
    char live_name[MAX_PATH], late_name[MAX_PATH];
    GetModuleFileNameA(live, live_name, MAX_PATH);
    GetModuleFileNameA(late, late_name, MAX_PATH);
    CHECK_STR(read_file(trace), live_trace + "Chromaweavers is already active from " + live_name +
                                    "; its copy " + late_name + " does nothing\r\n");
    CHECK(read_file(log_file) == live_log);
    CHECK(FreeLibrary(late));
    CHECK(GetModuleHandleA(late_path.c_str()) == nullptr);   // not pinned
    CHECK(GetModuleHandleA(live_path.c_str()) == live);      // pinned
}

}  // namespace

int main() {
    char exe[MAX_PATH * 2];
    const DWORD n = GetModuleFileNameA(nullptr, exe, sizeof exe);
    folder.assign(exe, n);
    folder.erase(folder.find_last_of("\\/") + 1);
    trace_file = folder + "inprocess_startup.txt";
    log_file = folder + "Chromaweavers.log";
    if (const char *problem = wg::game_start(64, 48)) {
        std::printf("game start failed: %s\n", problem);
        return 1;
    }
    wg::slot(WG_SLOT_STAGE_DRAW) = reinterpret_cast<void *>(&stage_slot);
    game::keep_camera_code();
    const int result = harness::run_all();
    fresh_module();   // the game's code as it was
    os_reset();
    return result;
}
