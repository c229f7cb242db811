// A toy module for the game's own tests: it appends one line to "probe.txt" in the current
// directory at process attach and at every export call, naming its module file, the event
// and the calling thread, so a test can check how the game loads and calls toys. At
// GetLoadInfo it also copies the start-up trace and the log of Chromaweavers as they are at
// that moment to "probe_trace.txt" and "probe_log.txt" (when they exist), so that a test
// can see what a toy called before Chromaweavers finds.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

HMODULE self;

void note(const char *event) {
    char path[MAX_PATH] = "?";
    GetModuleFileNameA(self, path, MAX_PATH);
    const char *name = path;
    for (const char *p = path; *p; ++p)
        if (*p == '\\' || *p == '/') name = p + 1;
    FILE *f = std::fopen("probe.txt", "ab");
    if (!f) return;
    std::fprintf(f, "%s|%s|%lu\n", name, event, GetCurrentThreadId());
    std::fclose(f);
}

}  // namespace

extern "C" {
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        self = instance;
        note("attach");
    }
    return TRUE;
}
int GetLoadInfo() {
    note("GetLoadInfo");
    CopyFileA("Chromaweavers_startup.txt", "probe_trace.txt", FALSE);
    CopyFileA("Chromaweavers.log", "probe_log.txt", FALSE);
    return 0;
}
int GetSprite() { note("GetSprite"); return 0; }
int GetFilmstrip() { note("GetFilmstrip"); return 0; }
int GetDLLVersion() { note("GetDLLVersion"); return 0x01020304; }
}
