// The module file's export and import tables.
//   pe_tables_test Chromaweavers.toy
// Exports: exactly the four toy entry points and the two bridge functions, undecorated.
// Imports: only the system's own DLLs; the C++ runtime is linked in statically.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"
#include "pe_reader.h"

namespace {

// Checks the built module as a file on disk, without loading it as code. main() fills this one
// object from the path on the command line before the cases run, and they only read it. The export
// list is compared whole, so an extra name fails as surely as a missing one.
pe::File module_file;

TEST_CASE(module_file_is_a_32_bit_dll) {
    CHECK(module_file.error.empty());
    CHECK_EQ(module_file.machine, 0x14C);
    CHECK_EQ(module_file.characteristics & 0x2000, 0x2000);   // IMAGE_FILE_DLL
}

TEST_CASE(exports_are_exactly_the_entry_points) {
    std::vector<std::string> names = module_file.export_names();
    // Kept in sorted order, because the names read from the file are sorted before the comparison.
    // A new export has to be inserted at its sorted place.
    std::vector<std::string> expected = {"GetDLLVersion", "GetFilmstrip", "GetLoadInfo",
                                         "GetSprite", "PaintVuzidovevPaletteV1",
                                         "PaletteBridgeVersion"};
    std::sort(names.begin(), names.end());
    for (const std::string &n : names) std::printf("    export %s\n", n.c_str());
    CHECK(names == expected);
}

TEST_CASE(imports_are_system_dlls_only) {
    std::vector<std::string> dlls = module_file.import_dlls();
    CHECK(!dlls.empty());
    const char *system[] = {"KERNEL32.dll", "GDI32.dll", "USER32.dll", "msvcrt.dll",
                            "ADVAPI32.dll", "SHELL32.dll", "ole32.dll", "ntdll.dll"};
    bool kernel = false;
    for (const std::string &d : dlls) {
        // DLL names are compared without regard to case. The 11 characters are the length of the
        // prefix, so whatever follows it is accepted.
        bool ok = _strnicmp(d.c_str(), "api-ms-win-", 11) == 0;
        for (const char *s : system) ok = ok || lstrcmpiA(d.c_str(), s) == 0;
        kernel = kernel || lstrcmpiA(d.c_str(), "KERNEL32.dll") == 0;
        if (!ok) std::printf("    imports %s\n", d.c_str());
        CHECK(ok);
    }
    CHECK(kernel);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::printf("usage: pe_tables_test MODULE.toy\n");
        return 2;
    }
    // A failed load does not end the run: the error text stays set, and the first case turns it
    // into a test failure.
    if (!module_file.load(argv[1])) std::printf("cannot read %s: %s\n", argv[1], module_file.error.c_str());
    return harness::run_all();
}
