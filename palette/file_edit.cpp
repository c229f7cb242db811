/*
 * Writes, creates or sets aside one file in steps that can be undone. commit_edit prepares a
 * temporary file next to the target and has holds compare it, copies the old content to a free
 * backup name, and only then moves the temporary into place. A second holds on the final path
 * decides whether restore must bring the backup's bytes back. commit_removal needs no new bytes,
 * so one rename to a backup name does it. Disk access goes through the shared tool_files object,
 * and refuse turns a failure into 0 plus a reason.
 */
#include "file_edit.h"

#include "tool_files.h"

namespace {

constexpr uint32_t backup_limit = 999;

int refuse(std::string *why, const std::string &text) {
    if (why) *why = text;
    return 0;
}

// The process id keeps two running copies of the tool from choosing the same name. For "a.bmp" in
// process 1234 the candidates are "a.bmp.1234.tmp", then "a.bmp.1234-1.tmp" and so on; after 999
// taken names the result is empty, which callers must test for.
std::string temporary_name(const std::string &file) {
    const std::string base = file + "." + std::to_string(tool_files.process_id());
    for (uint32_t k = 0; k < backup_limit; ++k) {
        const std::string name = base + (k ? "-" + std::to_string(k) : "") + ".tmp";
        if (!tool_files.exists(name)) return name;
    }
    return "";
}

// 1 when the file holds exactly `bytes` and they read back as the module must find them.
int holds(const std::string &file, const FileEdit &edit, std::string *why) {
    std::vector<uint8_t> back;
    if (tool_files.read(file, back, false) != ReadStatus::read || back != edit.bytes)
        return refuse(why, "it did not read back as written");
    // Without a check function, equal bytes are enough.
    return edit.read_back.check ? edit.read_back.check(back, edit.read_back.context, why) : 1;
}

// Puts the backup's bytes back in place of the file.
bool restore(const std::string &file, const std::string &backup) {
    // The backup is copied, not moved, so it still exists if the replace fails.
    const std::string temp = temporary_name(file);
    if (temp.empty() || !tool_files.copy_new(backup, temp)) return false;
    if (tool_files.replace(temp, file)) return true;
    tool_files.remove(temp);
    return false;
}

}  // namespace

std::string file_part(const std::string &path) {
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string free_backup_name(const std::string &file) {
    for (uint32_t k = 1; k <= backup_limit; ++k) {
        const std::string name = k == 1 ? file + ".bak" : file + "." + std::to_string(k) + ".bak";
        if (!tool_files.exists(name)) return name;
    }
    return "";
}

int commit_edit(const FileEdit &edit, std::string *backup, std::string *why) {
    if (backup) backup->clear();
    const std::string temp = temporary_name(edit.file);
    if (temp.empty() || !tool_files.write_new(temp, edit.bytes)) {
        if (!temp.empty()) tool_files.remove(temp);
        return refuse(why, "cannot write a new file beside " + edit.shown + "; nothing changed");
    }
    std::string reason;
    // Checked while the old file is still untouched, so a refusal here costs only the temporary
    // file.
    if (!holds(temp, edit, &reason)) {
        tool_files.remove(temp);
        return refuse(why, "the new " + edit.shown + " was refused (" + reason + "); nothing changed");
    }
    std::string kept;
    if (edit.exists) {
        kept = free_backup_name(edit.file);
        if (kept.empty() || !tool_files.copy_new(edit.file, kept)) {
            tool_files.remove(temp);
            if (!kept.empty()) tool_files.remove(kept);
            return refuse(why, "cannot keep a backup of " + edit.shown + "; nothing changed");
        }
        if (!tool_files.replace(temp, edit.file)) {
            tool_files.remove(temp);
            tool_files.remove(kept);
            return refuse(why, edit.shown + " could not be replaced (another program may have it open); nothing changed");
        }
    } else if (!tool_files.rename_new(temp, edit.file)) {
        tool_files.remove(temp);
        return refuse(why, edit.shown + " could not be created (another program may have made it meanwhile); "
                           "nothing changed");
    }
    if (!holds(edit.file, edit, &reason)) {
        // A file that was created has no earlier content, so undoing it means deleting it.
        const bool back = edit.exists ? restore(edit.file, kept) : tool_files.remove(edit.file);
        // The backup goes only after a successful restore; until then it may be the sole copy of
        // the old bytes.
        if (back && edit.exists) tool_files.remove(kept);
        return refuse(why, edit.shown + " did not read back as written (" + reason + "); " +
                               (back ? "it is as it was" : "its backup is " + file_part(kept)));
    }
    if (backup) *backup = kept;
    return 1;
}

int commit_removal(const std::string &file, const std::string &shown, std::string *backup, std::string *why) {
    const std::string kept = free_backup_name(file);
    if (kept.empty() || !tool_files.rename_new(file, kept))
        return refuse(why, shown + " could not be moved aside (another program may have it open); nothing changed");
    if (tool_files.exists(file)) return refuse(why, shown + " is still there");
    if (backup) *backup = kept;
    return 1;
}
