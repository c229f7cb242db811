/*
 * Redirects functions of the game to replacements by writing a jump over their first bytes, and
 * writes smaller code patches. A DetourRecord carries the state: set-up checks the site and saves
 * its bytes, install builds a trampoline and patches the entry, removal puts the saved bytes back.
 * Set-up must precede install. Writes to code follow one order: make the page writable, copy,
 * flush the instruction cache, restore the former protection.
 */
#include "patching/native_detour_win32.h"

#include <windows.h>

#include "os/os_layer.h"
#include "patching/entry_gate_win32.h"
#include "patching/entry_signatures.h"
#include "patching/guarded_read_win32.h"

static void *code_at(uint32_t address) { return reinterpret_cast<void *>(uintptr_t(address)); }
static uint32_t address_of(const void *pointer) { return uint32_t(uintptr_t(pointer)); }

static int flush(uint32_t address, uint32_t length) {
    return os.flush_instruction_cache(GetCurrentProcess(), code_at(address), length) ? 1 : 0;
}

static void release(uint8_t *block) { os.virtual_free(block, 0, MEM_RELEASE); }

int wg15_setup_detour(DetourRecord *record, uint32_t kind, const void *replacement) {
    if (game_base() != game_image_base) return 0;
    if (record == nullptr || replacement == nullptr) return 0;
    // A record with a trampoline is refused even when not installed, so the pointer to that block
    // is not overwritten.
    if (record->installed || record->trampoline != nullptr) return 0;
    SiteExpectation entry;
    if (!entry_expectation(kind, &entry) || !wg_check_site(game_memory, entry, nullptr)) return 0;
    record->target = entry.address;
    record->replacement = address_of(replacement);
    record->length = entry.length;
    bytes_copy(record->saved, entry.bytes, entry.length);   // the bytes found, which match
    return 1;
}

int wg15_install_detour(DetourRecord *record) {
    if (record == nullptr || record->target == 0 || record->replacement == 0) return 0;
    if (record->installed || record->trampoline != nullptr) return 0;
    uint32_t length = record->length;
    // Keeps the loops and copies below within the range of lengths a detour supports before `live`
    // and `patch` are filled.
    if (length < prologue_min || length > prologue_max) return 0;

    // Someone else may have patched the entry since set-up.
    uint8_t live[saved_capacity];
    if (!safe(record->target, live, length)) return 0;
    for (uint32_t i = 0; i < length; ++i)
        if (live[i] != record->saved[i]) return 0;

    uint8_t *block = static_cast<uint8_t *>(os.virtual_alloc(
        nullptr, trampoline_block_size, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE));
    if (block == nullptr) return 0;
    uint32_t at = address_of(block);
    // The block holds the `length` saved bytes followed by a jump to target + length, so calling
    // it runs the original function past the patch. For a length of 6 the jump sits at block + 6
    // and leads to target + 6. It must be complete and flushed before the entry is patched.
    if (!build_trampoline(block, at, record->saved, length, record->target) ||
        !jump_matches(block + length, at + length, record->target + length) ||
        !flush(at, length + branch_size + 1)) {
        release(block);
        return 0;
    }

    uint8_t patch[saved_capacity];
    if (!build_patch(patch, record->target, record->replacement, length) ||
        !jump_matches(patch, record->target, record->replacement)) {
        release(block);
        return 0;
    }

    DWORD previous = 0;
    if (!os.virtual_protect(code_at(record->target), length, PAGE_EXECUTE_READWRITE, &previous)) {
        release(block);
        return 0;
    }
    bytes_copy(code_at(record->target), patch, length);

    uint8_t written[saved_capacity];
    // The entry is read back through the guarded read, and the detour counts as installed only if
    // the jump there leads to the replacement.
    int verified = safe(record->target, written, length) &&
                   jump_matches(written, record->target, record->replacement);
    if (verified) verified = flush(record->target, length);

    DWORD ignored = 0;
    if (verified) {
        os.virtual_protect(code_at(record->target), length, previous, &ignored);
        record->trampoline = block;
        record->installed = 1;
        return 1;
    }
    // The original bytes go back before the block is released, and while the page is still
    // writable.
    bytes_copy(code_at(record->target), record->saved, length);
    flush(record->target, length);
    os.virtual_protect(code_at(record->target), length, previous, &ignored);
    release(block);
    return 0;
}

int wg15_remove_detour(DetourRecord *record) {
    if (record == nullptr) return 0;
    // Removing a detour that is not installed succeeds, so cleanup may call this for any record
    // that is not null.
    if (!record->installed) return 1;
    DWORD previous = 0;
    if (!os.virtual_protect(code_at(record->target), record->length, PAGE_EXECUTE_READWRITE,
                            &previous))
        return 0;
    bytes_copy(code_at(record->target), record->saved, record->length);
    flush(record->target, record->length);
    DWORD ignored = 0;
    os.virtual_protect(code_at(record->target), record->length, previous, &ignored);
    // The trampoline stays allocated and in the record, so set-up and install refuse this record
    // from now on.
    record->installed = 0;
    return 1;
}

int install_detour_group(DetourRecord *records, const DetourSpec *specs, uint32_t count,
                         void (*adopt)(uint32_t), DetourGroupFault *fault) {
    DetourGroupFault failed = DetourGroupFault::none;
    // Every site is checked before the first is patched, so a mismatch at set-up leaves the game's
    // code unchanged.
    for (uint32_t k = 0; k < count && failed == DetourGroupFault::none; ++k)
        if (!wg15_setup_detour(&records[k], specs[k].kind, specs[k].handler))
            failed = DetourGroupFault::setup;
    for (uint32_t k = 0; k < count && failed == DetourGroupFault::none; ++k) {
        if (!wg15_install_detour(&records[k])) {
            // Undoes the earlier installs in reverse: a failure at k = 3 removes 2, 1 and 0.
            // Record 3 has already undone its own attempt.
            for (uint32_t j = k; j-- > 0;) wg15_remove_detour(&records[j]);
            failed = DetourGroupFault::install;
            break;
        }
        // Called once the record is installed and holds its trampoline, before the next one is
        // patched.
        adopt(k);
    }
    if (fault) *fault = failed;
    return failed == DetourGroupFault::none;
}

int code_write(uint32_t address, const uint8_t *bytes, uint32_t length) {
    // Without the original bytes nothing is undone: when the flush fails, the result is 0 but the
    // new bytes stay in place.
    return code_write_or_undo(address, bytes, nullptr, length);
}

int code_write_or_undo(uint32_t address, const uint8_t *bytes, const uint8_t *original,
                       uint32_t length) {
    if (address == 0 || bytes == nullptr || length == 0) return 0;
    DWORD previous = 0;
    if (!os.virtual_protect(code_at(address), length, PAGE_EXECUTE_READWRITE, &previous))
        return 0;
    bytes_copy(code_at(address), bytes, length);
    const int flushed = flush(address, length);
    // Undone while the bytes are still writable: a later protection change may be refused.
    if (!flushed && original != nullptr) {
        bytes_copy(code_at(address), original, length);
        flush(address, length);
    }
    DWORD ignored = 0;
    os.virtual_protect(code_at(address), length, previous, &ignored);
    // The result is that of the first flush, so a write that was undone also returns 0.
    return flushed;
}

int cloth_patch_write(uint32_t site, const uint8_t *bytes, const uint8_t *original) {
    // The site is one branch long, so both byte arrays must hold branch_size bytes.
    return code_write_or_undo(site, bytes, original, branch_size);
}
