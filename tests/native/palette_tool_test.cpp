// The palette tool's commands end to end in a game folder, through the POSIX file services
// the Linux build uses: palettes made and read back as the module reads them, assigned to
// a save, a garment and a toy and taken away again byte for byte, and every refusal (an
// existing bitmap, a locked save, a missing bitmap, a bad name, a palette file cut short,
// a step of the file services that fails) leaving the folder exactly as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "../../tools/fixture_writer.h"
#include "commands.h"
#include "palette_bitmap.h"
#include "palette_test_game.h"
#include "recolour.h"
#include "section_edit.h"
#include "tool_files.h"
#include "version.h"

namespace fs = std::filesystem;

namespace {

using palette_test::read;
using palette_test::write;

std::vector<uint8_t> bytes(const std::string &text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Each test gets a game folder of its own under /tmp, built by SetUp and deleted by TearDown.
// Commands run in this process through palette_run, so a test can swap a function in the shared
// table tool_files and the tool then uses it. Snapshots taken before and after a command show what
// it left on disk.
class PaletteTool : public ::testing::Test {
protected:
    std::string game;

    void SetUp() override {
        char pattern[] = "/tmp/cw_palette_tool_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        game = pattern;
        for (const char *folder : {"Adopted Wigglings", "Resource/Clothes", "Resource/Toyz", "Resource/Palettes"})
            fs::create_directories(game + "/" + folder);
        write(game + "/Wigglings.exe", palette_test::game_executable());
        // Daisy has no palette section and Bella has one that names Rose, so assigning takes the
        // appending path with one and the replacing path with the other.
        write(game + "/Adopted Wigglings/Daisy.baby", fixture_writer::save(0x0104, "Daisy Mae", ""));
        write(game + "/Adopted Wigglings/Bella.baby", fixture_writer::save(0x0101, "Bella", "Rose"));
        write(game + "/Resource/Clothes/Vest.clo", std::string("# A vest.\r\nflat 0 1 2\r\ncolour 236 230\r\n"));
        write(game + "/Resource/Toyz/Rattle.toy", std::string("MZ a toy module"));
        write(game + "/Resource/Palettes/Rose.bmp", palette_bitmap(palette_test::stock()));
        tool_files = system_files;
    }

    void TearDown() override {
        // Put back here as well, since a fatal assertion can leave a test before its own reset.
        tool_files = system_files;
        fs::remove_all(game);
    }

    int run(const std::vector<std::string> &args, std::string *error = nullptr) {
        std::string out, err;
        // The status is 0 for success, 1 for a refusal and 2 for a command line that does not
        // parse. The output text is dropped, so a test that needs it calls palette_run itself.
        const int status = palette_run(args, out, err);
        if (error) *error = err;
        return status;
    }

    std::string at(const std::string &relative) const { return game + "/" + relative; }

    // Every file below the game folder with its bytes.
    std::map<std::string, std::vector<uint8_t>> snapshot() const {
        // Keyed by path, so two snapshots are equal only when no file was added, removed, renamed
        // or altered. Folders have no entries of their own.
        std::map<std::string, std::vector<uint8_t>> files;
        for (const auto &e : fs::recursive_directory_iterator(game))
            if (e.is_regular_file()) files[e.path().string()] = read(e.path().string());
        return files;
    }
};

TEST_F(PaletteTool, MakesAPaletteTheModuleReadsBack) {
    std::string error;
    ASSERT_EQ(run({"make", "Ocean", "--game", game, "--range", "10-100", "--hue", "180", "--range", "200-245",
                   "--lightness", "0.8"}, &error), 0) << error;
    const palette_t stock = palette_test::stock();
    // Values left out on the command line are neutral: hue 0, saturation 1, lightness 1. Here
    // --hue belongs to 10-100 and --lightness to 200-245.
    const Adjustment asked[] = {{10, 100, 180, 1, 1}, {200, 245, 0, 1, 0.8}};
    palette_t back;
    ASSERT_EQ(module_palette(read(at("Resource/Palettes/Ocean.bmp")), stock, &back, nullptr), 1);
    EXPECT_EQ(back, recolour_palette(stock, asked, 2));
    // From an editor's palette file: its colours, the game's at 0..9 and 246..255.
    std::string gpl = "GIMP Palette\n";
    // Each colour carries its own index in its blue part: entry 37 is 1 2 37, which reads back as
    // 0x010225. A shifted or swapped entry would therefore show. Entries 10 and 245 are the
    // outermost ones taken from the file.
    for (uint32_t i = 0; i < 256; ++i) gpl += "1 2 " + std::to_string(i) + "\n";
    write(game + "/berry.gpl", gpl);
    ASSERT_EQ(run({"make", "Berry", "--game", game, "--from", game + "/berry.gpl"}, &error), 0) << error;
    ASSERT_EQ(module_palette(read(at("Resource/Palettes/Berry.bmp")), stock, &back, nullptr), 1);
    for (uint32_t i = 0; i < 256; ++i) EXPECT_EQ(back[i], i < 10 || i > 245 ? stock[i] : 0x010200u + i) << i;
    // Over an existing bitmap only with --force, the old one kept.
    const std::vector<uint8_t> ocean = read(at("Resource/Palettes/Ocean.bmp"));
    const auto before = snapshot();
    EXPECT_EQ(run({"make", "Ocean", "--game", game}, &error), 1);
    EXPECT_NE(error.find("--force"), std::string::npos);
    EXPECT_EQ(snapshot(), before);
    ASSERT_EQ(run({"make", "Ocean", "--game", game, "--force"}, &error), 0) << error;
    EXPECT_EQ(read(at("Resource/Palettes/Ocean.bmp.bak")), ocean);
    EXPECT_EQ(read(at("Resource/Palettes/Ocean.bmp")), palette_bitmap(stock));
    EXPECT_EQ(snapshot().size(), before.size() + 1);   // the backup, and no temporary file
    // A preview picture.
    ASSERT_EQ(run({"preview", "Ocean", "--game", game, "--out", game + "/ocean.png"}, &error), 0) << error;
    const std::vector<uint8_t> png = read(game + "/ocean.png");
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    std::string out;
    EXPECT_EQ(palette_run({"--version"}, out, error), 0);
    EXPECT_EQ(out, std::string("Chromaweavers-palette ") + CW_VERSION + "\n");
}

TEST_F(PaletteTool, AssignAndUnassignGiveTheFilesBackByteForByte) {
    std::string error;
    ASSERT_EQ(run({"make", "Ocean", "--game", game, "--hue", "120"}, &error), 0) << error;
    const std::vector<std::string> files = {"Adopted Wigglings/Daisy.baby", "Resource/Clothes/Vest.clo",
                                            "Adopted Wigglings/Bella.baby"};
    std::map<std::string, std::vector<uint8_t>> original;
    for (const std::string &f : files) original[f] = read(at(f));
    for (const std::string &f : files) ASSERT_EQ(run({"assign", at(f), "Ocean"}, &error), 0) << f << ": " << error;
    // The folders are typed in lower case though they are Resource/Toyz on disk. No assign here is
    // given --game: the game folder follows from the file's path.
    ASSERT_EQ(run({"assign", game + "/resource/toyz/Rattle.toy", "Ocean"}, &error), 0) << error;
    // Appended, or replaced in place: every other byte as before, and the originals kept.
    const std::string block = section_block("Ocean");
    EXPECT_EQ(read(at(files[0])), bytes(std::string(original[files[0]].begin(), original[files[0]].end()) + block));
    EXPECT_EQ(read(at(files[1])), bytes(std::string(original[files[1]].begin(), original[files[1]].end()) + block));
    EXPECT_EQ(read(at(files[2])), fixture_writer::save(0x0101, "Bella", "Ocean"));
    for (const std::string &f : files) EXPECT_EQ(read(at(f + ".bak")), original[f]) << f;
    // The toy itself is not edited. Its text file is nothing but the section, so it lacks the line
    // break that section_block puts before a section appended to other content.
    EXPECT_EQ(read(at("Resource/Palettes/Rattle.toy.palette.txt")), bytes("[Palette]\r\nOcean\r\n"));
    // Assigning again changes nothing.
    const auto assigned = snapshot();
    EXPECT_EQ(run({"assign", at(files[0]), "Ocean"}), 0);
    EXPECT_EQ(snapshot(), assigned);

    // Bella is left out: taking her section away would not bring back Rose, which she had at the
    // start.
    for (const std::string &f : {files[0], files[1]}) ASSERT_EQ(run({"unassign", at(f)}, &error), 0) << error;
    ASSERT_EQ(run({"unassign", at("Resource/Toyz/Rattle.toy")}, &error), 0) << error;
    EXPECT_EQ(read(at(files[0])), original[files[0]]);
    EXPECT_EQ(read(at(files[1])), original[files[1]]);
    EXPECT_FALSE(fs::exists(at("Resource/Palettes/Rattle.toy.palette.txt")));
    EXPECT_EQ(read(at("Resource/Palettes/Rattle.toy.palette.txt.bak")), bytes("[Palette]\r\nOcean\r\n"));
    EXPECT_TRUE(fs::exists(at("Adopted Wigglings/Daisy.baby.2.bak")));   // a second backup, the first kept
    // Nothing left to take away.
    const auto done = snapshot();
    EXPECT_EQ(run({"unassign", at(files[0])}), 0);
    EXPECT_EQ(run({"unassign", at("Resource/Toyz/Rattle.toy")}), 0);
    EXPECT_EQ(snapshot(), done);
}

TEST_F(PaletteTool, EveryRefusalLeavesTheFolderAsItWas) {
    std::string error;
    ASSERT_EQ(run({"make", "Ocean", "--game", game}, &error), 0) << error;
    // The header promises 256 colours; 100 whole lines follow and then one that breaks off in its
    // second number.
    std::string cut = "JASC-PAL\r\n0100\r\n256\r\n";
    for (int i = 0; i < 100; ++i) cut += "10 20 30\r\n";
    cut += "10 2";
    write(game + "/cut.pal", cut);
    write(at("Adopted Wigglings/Blank.baby"), fixture_writer::save(1, " Lead", ""));
    write(at("Resource/Palettes/Flat.bmp"), bmp_writer::make_bmp(nullptr, 0, {4, 4, 40, 1, 24}));
    const struct {
        std::vector<std::string> args;
        int status;
        const char *reason;
    } cases[] = {
        {{"make", "Ocean", "--game", game}, 1, "exists"},
        {{"make", "Ocean", "--game", game, "--force", "--from", game + "/cut.pal"}, 1, "cut short"},
        {{"make", "../Ocean", "--game", game}, 1, "'.'"},
        {{"make", "NUL", "--game", game}, 1, "device"},
        {{"make", "Ocean", "--game", game + "/Resource"}, 1, "Wigglings.exe"},
        {{"assign", at("Adopted Wigglings/Daisy.baby"), "Nowhere"}, 1, "does not exist"},
        {{"assign", at("Adopted Wigglings/Daisy.baby"), "Flat"}, 1, "8-bit"},
        {{"assign", at("Adopted Wigglings/Daisy.baby"), "Ocean.bmp"}, 1, "'.'"},
        {{"assign", at("Adopted Wigglings/Blank.baby"), "Ocean"}, 1, "blank"},
        {{"assign", at("Wigglings.exe"), "Ocean"}, 1, "not an adopted save"},
        {{"assign", at("Resource/Toyz/Gone.toy"), "Ocean"}, 1, "does not exist"},
        {{"make", "Ocean", "--hue"}, 2, "lacks its value"},
    };
    // One snapshot serves all rows, so it must be taken after the files above are in place. A file
    // left behind by one row would fail the rows after it as well.
    const auto before = snapshot();
    for (const auto &c : cases) {
        EXPECT_EQ(run(c.args, &error), c.status) << c.args[1] << ": " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
        EXPECT_EQ(snapshot(), before) << c.args[0] << " " << c.args[1];
    }
    // A save another program holds a lock on.
    const int fd = open(at("Adopted Wigglings/Daisy.baby").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // The zeros matter: a start and length of 0 cover the whole file, and this kind of lock
    // requires a process id of 0.
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // The lock belongs to the open file description, not to the process. The tool runs in this
    // same process, where an ordinary fcntl record lock would not conflict with its own and the
    // save would look free.
    ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
    EXPECT_EQ(run({"assign", at("Adopted Wigglings/Daisy.baby"), "Ocean"}, &error), 1);
    EXPECT_NE(error.find("in use by another program"), std::string::npos) << error;
    EXPECT_EQ(snapshot(), before);
    // Closing the only descriptor releases the lock, and the same command then succeeds, so the
    // lock was what stopped it.
    close(fd);
    EXPECT_EQ(run({"assign", at("Adopted Wigglings/Daisy.baby"), "Ocean"}, &error), 0) << error;
}

// A step of the file services that fails: every step before it is undone.
bool failing_replace(const std::string &, const std::string &) { return false; }
bool failing_write(const std::string &, const std::vector<uint8_t> &) { return false; }
// The save reads back changed once it is in place (its read-back after the move).
ReadStatus changed_after_move(const std::string &file, std::vector<uint8_t> &bytes, bool exclusive) {
    const ReadStatus s = system_files.read(file, bytes, exclusive);
    const std::string end = "Daisy.baby";
    // Reads that ask for exclusive access pass through unchanged. The length test keeps the
    // subtraction from wrapping on a short path, and the ending leaves out names such as
    // Daisy.baby.bak. Flipping a bit of byte 0 alters the save word in memory; the file on disk
    // keeps its bytes.
    if (!exclusive && file.size() > end.size() && file.compare(file.size() - end.size(), end.size(), end) == 0 &&
        !bytes.empty())
        bytes[0] ^= 1;
    return s;
}

TEST_F(PaletteTool, AFailingStepUndoesTheStepsBeforeIt) {
    std::string error;
    ASSERT_EQ(run({"make", "Ocean", "--game", game}, &error), 0) << error;
    const auto before = snapshot();
    // Only the replacing step fails; the other services are the real ones, so what they put on
    // disk before it has to be taken away again.
    tool_files.replace = failing_replace;
    EXPECT_EQ(run({"assign", at("Adopted Wigglings/Daisy.baby"), "Ocean"}, &error), 1);
    EXPECT_NE(error.find("nothing changed"), std::string::npos) << error;
    EXPECT_EQ(snapshot(), before);
    tool_files = system_files;
    tool_files.write_new = failing_write;
    EXPECT_EQ(run({"assign", at("Resource/Clothes/Vest.clo"), "Ocean"}, &error), 1);
    EXPECT_EQ(run({"assign", at("Resource/Toyz/Rattle.toy"), "Ocean"}, &error), 1);
    EXPECT_EQ(snapshot(), before);
    tool_files = system_files;
    tool_files.read = changed_after_move;
    EXPECT_EQ(run({"assign", at("Adopted Wigglings/Daisy.baby"), "Ocean"}, &error), 1);
    EXPECT_NE(error.find("it is as it was"), std::string::npos) << error;
    // The snapshot reads the disk directly, not through tool_files, so it shows that the original
    // save was really put back.
    EXPECT_EQ(snapshot(), before);
}

TEST_F(PaletteTool, FoldersAndFilesAreFoundWhateverTheirLetterCase) {
    fs::rename(at("Resource/Palettes"), at("Resource/palettes"));
    fs::rename(at("Adopted Wigglings"), at("adopted wigglings"));
    std::string error;
    ASSERT_EQ(run({"make", "Ocean", "--game", game}, &error), 0) << error;
    // The bitmap goes into the folder that is there. On a file system that tells case apart,
    // creating Resource/Palettes beside it would have split the palettes over two folders.
    EXPECT_TRUE(fs::exists(at("Resource/palettes/Ocean.bmp")));
    EXPECT_FALSE(fs::exists(at("Resource/Palettes")));
    // "ocean" names the same bitmap, as it does for the module under Wine.
    EXPECT_EQ(run({"make", "ocean", "--game", game}, &error), 1);
    EXPECT_NE(error.find("exists"), std::string::npos);
    ASSERT_EQ(run({"assign", game + "/Adopted Wigglings/daisy.BABY", "ocean"}, &error), 0) << error;
    // The backup is named after the file on disk, not after the daisy.BABY that was typed.
    EXPECT_TRUE(fs::exists(at("adopted wigglings/Daisy.baby.bak")));
}

}  // namespace
