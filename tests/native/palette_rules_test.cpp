// The rules the palette tool applies before it changes a file: the palette names it takes
// (the module's reader gives them back unchanged, and none names a device), the files it
// edits (by folder, name and the module's rules for saves, garments and toys), what it
// checks in an edited file, and its command line.
#include <gtest/gtest.h>

#include "../../tools/fixture_writer.h"
#include "command_line.h"
#include "palette_names.h"
#include "targets.h"

namespace {

// Each row is one call of check_palette_name. An accepted name must give 1; a refused one must
// give 0 and a reason that holds the row's fragment, so a name refused under the wrong rule fails
// too. Rows sit on both sides of a limit: 79 letters pass and 80 do not, and "con" is refused as a
// whole name while "Console", which merely begins with it, passes.
TEST(PaletteRules, PaletteNamesFollowTheModulesReaderAndNameNoDevice) {
    const struct {
        std::string name;
        bool ok;
        const char *rule;   // a part of the reason
    } cases[] = {
        {"Ocean", true, ""},
        {"Sea-Green_2", true, ""},
        {"Blue Moon", true, ""},
        {std::string(79, 'a'), true, ""},
        {std::string(80, 'a'), false, "at most 79"},
        {"", false, "empty"},
        {" Ocean", false, "blank"},
        {"Ocean ", false, "blank"},
        {"..\\..\\Wigglings", false, "'.'"},
        {"../x", false, "'.'"},
        {"Rose.bmp", false, "'.'"},
        {"C:x", false, "':'"},
        {"tab\there", false, "0x09"},
        {"Grün", false, "0xC3"},
        {"con", false, "device"},
        {"LPT1", false, "device"},
        {"COM9", false, "device"},
        {"COM", true, ""},
        {"Console", true, ""},
    };
    for (const auto &c : cases) {
        std::string why;
        EXPECT_EQ(check_palette_name(c.name, &why), int(c.ok)) << c.name;
        if (!c.ok) EXPECT_NE(why.find(c.rule), std::string::npos) << c.name << ": " << why;
    }
}

// Accepted rows show what classify_target makes of a path: either kind of slash is taken, folder
// names match whatever their case, and the game folder is what stands before them, with its last
// slash. Refused rows include a subfolder of Toyz, a name that begins with a dot, the toy
// Chromaweavers.toy and a bare file name with no folder to go by.
TEST(PaletteRules, TheFilesTheToolEditsAreFoundByFolderNameAndTheModulesRules) {
    const struct {
        std::string path;
        bool ok;
        TargetKind kind;
        // game keeps the path's own spelling and slashes. relative is rebuilt with backslashes and
        // the standard folder names, but with the file's own name as given: adopted
        // wigglings/Bob.BABY becomes Adopted Wigglings\Bob.BABY. edited is the file that gets
        // written, which for a toy is a text file in Resource\Palettes and not the toy.
        const char *game, *relative, *edited;
    } cases[] = {
        {"C:\\Games\\Wigglings\\Adopted Wigglings\\Daisy.baby", true, TargetKind::save, "C:\\Games\\Wigglings\\",
         "Adopted Wigglings\\Daisy.baby", "Adopted Wigglings\\Daisy.baby"},
        {"/home/p/wig/adopted wigglings/Bob.BABY", true, TargetKind::save, "/home/p/wig/",
         "Adopted Wigglings\\Bob.BABY", "Adopted Wigglings\\Bob.BABY"},
        {"C:\\W\\Resource\\Clothes\\Vest.clo", true, TargetKind::garment, "C:\\W\\", "Resource\\Clothes\\Vest.clo",
         "Resource\\Clothes\\Vest.clo"},
        {"/w/resource/TOYZ/Rattle.toy", true, TargetKind::toy, "/w/", "Resource\\Toyz\\Rattle.toy",
         "Resource\\Palettes\\Rattle.toy.palette.txt"},
        {"C:\\W\\Resource\\Toyz\\Chromaweavers.toy", false, TargetKind::toy, "", "", ""},
        {"C:\\W\\Resource\\Toyz\\Sub\\Ball.toy", false, TargetKind::toy, "", "", ""},
        {"C:\\W\\Resource\\Clothes\\.hidden.clo", false, TargetKind::garment, "", "", ""},
        {"C:\\W\\Resource\\Clothes\\" + std::string(64, 'g') + ".clo", false, TargetKind::garment, "", "", ""},
        {"C:\\W\\Saves\\Daisy.baby", false, TargetKind::save, "", "", ""},
        {"C:\\W\\Adopted Wigglings\\Daisy.txt", false, TargetKind::save, "", "", ""},
        {"Daisy.baby", false, TargetKind::save, "", "", ""},
    };
    for (const auto &c : cases) {
        Target t{};
        std::string why;
        EXPECT_EQ(classify_target(c.path, &t, &why), int(c.ok)) << c.path << ": " << why;
        // A refused row is held to nothing but a reason of some kind; its kind and empty strings
        // are fillers and are not compared.
        if (!c.ok) {
            EXPECT_FALSE(why.empty()) << c.path;
            continue;
        }
        EXPECT_EQ(t.kind, c.kind) << c.path;
        EXPECT_EQ(t.game, c.game) << c.path;
        EXPECT_EQ(t.relative, c.relative) << c.path;
        EXPECT_EQ(t.edited, c.edited) << c.path;
    }
}

// edit_reads_back takes the bytes before and after an edit and the name expected afterwards, with
// an empty name meaning no section at all. It has to refuse both a wrong palette and a change
// outside the section.
TEST(PaletteRules, AnEditedFileMustReadBackAsTheModuleReadsIt) {
    const std::vector<uint8_t> save = fixture_writer::save(0x0104, "Daisy Mae", "");
    std::vector<uint8_t> named = fixture_writer::save(0x0104, "Daisy Mae", "Sea");
    std::string why;
    EXPECT_EQ(edit_reads_back(TargetKind::save, save, named, "Sea", &why), 1) << why;
    EXPECT_EQ(edit_reads_back(TargetKind::save, named, save, "", &why), 1) << why;
    // The section names Sea where Rose is expected; in the next call no section is expected and
    // one is still there.
    EXPECT_EQ(edit_reads_back(TargetKind::save, save, named, "Rose", &why), 0);
    EXPECT_EQ(edit_reads_back(TargetKind::save, named, named, "", &why), 0);
    std::vector<uint8_t> renamed = named;
    // The save word fills bytes 0 and 1, so byte 2 is the D of Daisy. The section still names Sea,
    // so this can be caught only by comparing with the bytes before the edit.
    renamed[2] = 'd';   // the baby's name would change
    EXPECT_EQ(edit_reads_back(TargetKind::save, save, renamed, "Sea", &why), 0);
    EXPECT_NE(why.find("header"), std::string::npos);
    std::vector<uint8_t> word = named;
    word[0] ^= 1;   // the save word would change
    EXPECT_EQ(edit_reads_back(TargetKind::save, save, word, "Sea", &why), 0);
    std::vector<uint8_t> big = named;
    // One byte over the limit. The added blanks follow the section, so the name in it is the same
    // as in named.
    big.resize(module_file_limit + 1, ' ');
    EXPECT_EQ(edit_reads_back(TargetKind::garment, save, big, "Sea", &why), 0);
    const std::string two = "[Palette]\r\nSea\r\n[Palette]\r\nSea\r\n";
    // Two sections that agree on the name count as one answer for a garment; the same bytes are
    // refused for a toy below.
    EXPECT_EQ(edit_reads_back(TargetKind::garment, {}, std::vector<uint8_t>(two.begin(), two.end()), "Sea", &why), 1);
    // A sidecar is read only with exactly one section, of at most 512 bytes.
    EXPECT_EQ(edit_reads_back(TargetKind::toy, {}, std::vector<uint8_t>(two.begin(), two.end()), "Sea", &why), 0);
    // The section takes 11 + 5 = 16 bytes, so with 500 blanks the file has 516, four over the
    // limit, though it has just one section.
    std::string long_sidecar = "[Palette]\r\nSea\r\n" + std::string(500, ' ');
    EXPECT_EQ(edit_reads_back(TargetKind::toy, {}, std::vector<uint8_t>(long_sidecar.begin(), long_sidecar.end()), "Sea",
                              &why), 0);
    std::string why_save;
    // The name's destination may be null when only the verdict and the reason are wanted.
    EXPECT_EQ(save_baby_name(fixture_writer::save(1, " Lead", ""), nullptr, &why_save), 0);
    EXPECT_NE(why_save.find("blank"), std::string::npos);
}

TEST(PaletteRules, TheCommandLine) {
    const struct {
        std::vector<std::string> args;
        bool ok;
        Verb verb;
        // How many adjustments are expected, not how many --range options: --hue 180 alone makes
        // one, two ranges make two, and a plain make none.
        uint32_t ranges;
        const char *error;   // a part of the message
    } cases[] = {
        {{"make", "Ocean"}, true, Verb::make, 0, ""},
        {{"make", "Ocean", "--from-stock", "--hue", "180"}, true, Verb::make, 1, ""},
        {{"make", "Ocean", "--range", "10-45", "--hue", "90", "--range", "100-120", "--saturation", "0"}, true,
         Verb::make, 2, ""},
        {{"make", "Ocean", "--from", "x.gpl", "--force", "--game", "G"}, true, Verb::make, 0, ""},
        {{"assign", "a.baby", "Ocean"}, true, Verb::assign, 0, ""},
        {{"unassign", "a.baby"}, true, Verb::unassign, 0, ""},
        {{"preview", "Ocean", "--out", "o.png"}, true, Verb::preview, 0, ""},
        {{"--version"}, true, Verb::version, 0, ""},
        {{"assign", "--help"}, true, Verb::help, 0, ""},
        {{}, false, Verb::help, 0, "no command"},
        {{"paint"}, false, Verb::help, 0, "unknown command"},
        {{"make"}, false, Verb::help, 0, "NAME"},
        {{"make", "A", "B"}, false, Verb::help, 0, "one palette name"},
        {{"make", "A", "--range", "0-255"}, false, Verb::help, 0, "10-245"},
        {{"make", "A", "--range", "50-40"}, false, Verb::help, 0, "10-245"},
        {{"make", "A", "--range", "10-50", "--range", "40-60"}, false, Verb::help, 0, "overlaps"},
        {{"make", "A", "--hue", "90", "--range", "10-50"}, false, Verb::help, 0, "follow the --range"},
        {{"make", "A", "--hue", "90", "--hue", "10"}, false, Verb::help, 0, "twice"},
        {{"make", "A", "--hue", "ninety"}, false, Verb::help, 0, "a number"},
        {{"make", "A", "--saturation", "-1"}, false, Verb::help, 0, "0 to 10"},
        {{"make", "A", "--lightness", "0"}, false, Verb::help, 0, "above 0"},
        {{"make", "A", "--from", "x.gpl", "--hue", "9"}, false, Verb::help, 0, "as they are"},
        {{"make", "A", "--from", "x.gpl", "--from-stock"}, false, Verb::help, 0, "exclude"},
        {{"make", "A", "--game"}, false, Verb::help, 0, "lacks its value"},
        {{"make", "A", "--colour"}, false, Verb::help, 0, "no option"},
        {{"assign", "a.baby"}, false, Verb::help, 0, "FILE and NAME"},
        {{"unassign", "a.baby", "b"}, false, Verb::help, 0, "one FILE"},
        {{"preview", "Ocean"}, false, Verb::help, 0, "--out"},
    };
    for (const auto &c : cases) {
        Command command{};
        std::string error;
        std::string line;
        // Joined only to label a failure; the parser gets the separate arguments.
        for (const std::string &a : c.args) line += a + " ";
        EXPECT_EQ(parse_command(c.args, &command, &error), int(c.ok)) << line << ": " << error;
        if (!c.ok) {
            EXPECT_NE(error.find(c.error), std::string::npos) << line << ": " << error;
            continue;
        }
        EXPECT_EQ(command.verb, c.verb) << line;
        EXPECT_EQ(command.adjustment_count, c.ranges) << line;
    }
    // --lightness and --hue come after --range 20-30 and so belong to it. -40 is read as the value
    // of --hue, not as an option, and saturation, which is not given, stays at the neutral 1.
    Command c{};
    std::string error;
    ASSERT_EQ(parse_command({"make", "X", "--range", "20-30", "--lightness", "1.5", "--hue", "-40"}, &c, &error), 1);
    EXPECT_EQ(c.adjustments[0].first, 20u);
    EXPECT_EQ(c.adjustments[0].last, 30u);
    EXPECT_EQ(c.adjustments[0].hue, -40.0);
    EXPECT_EQ(c.adjustments[0].saturation, 1.0);
    EXPECT_EQ(c.adjustments[0].lightness, 1.5);
}

}  // namespace
