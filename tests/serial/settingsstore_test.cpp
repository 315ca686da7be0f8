/*
 * Checks, against real files in temporary folders, how registry.ini becomes a product folder, a
 * tool folder and serial device paths, and how window.ini keeps the print folder, the language and
 * the history switch. The first tests write an ini text, build a store on it and compare the
 * answers; the later ones let WindowMemory write and then compare the file's bytes or read the
 * values back. The default paths come from XDG_CONFIG_HOME and HOME, which belong to the whole
 * process, so the tests that change them create their EnvGuard objects first.
 */
#include "platform/settingsstore.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/envguard.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

// A new folder for each instance, removed with all its content when the instance goes out of
// scope.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "vxserialXXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs the string's own writable
        // buffer.
        path_ = mkdtemp(tmpl.data());
    }
    ~TempDir() { fs::remove_all(path_); }
    std::string Write(const std::string& name, const std::string& text) {
        const auto p = fs::path(path_) / name;
        // Lets `name` contain folders, as in "vexolan/registry.ini".
        fs::create_directories(p.parent_path());
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before the path is returned. Binary mode keeps CR LF as given.
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

using test::EnvGuard;

TEST(SettingsStoreTest, ProductAndToolFolder) {
    struct Case {
        const char* name;
        const char* ini;  // nullptr: no file
        const char* product;
        const char* tool;
    };
    // The built-in /opt/MERIVO applies only while the [Parmwin.Exe] section is absent. Once the
    // section exists, a missing or empty PATH gives an empty product folder, and the tool folder
    // becomes "/Parmtool/".
    const Case cases[] = {
        {"no file", nullptr, "/opt/MERIVO", "/opt/MERIVO/Parmtool/"},
        {"no section", "[Ports]\nCOM1=/dev/ttyUSB0\n", "/opt/MERIVO", "/opt/MERIVO/Parmtool/"},
        {"section without PATH", "[Parmwin.Exe]\nOTHER=1\n", "", "/Parmtool/"},
        {"PATH", "[Parmwin.Exe]\nPATH=/srv/merivo\n", "/srv/merivo", "/srv/merivo/Parmtool/"},
        {"spaces, CR LF, comments, other case",
         "; written by hand\r\n[ parmwin.exe ]\r\n# the tool\r\n  path =  /home/a b/MERIVO  \r\n",
         "/home/a b/MERIVO", "/home/a b/MERIVO/Parmtool/"},
        {"UTF-8 BOM and a later section", "\xEF\xBB\xBF[Parmwin.Exe]\nPATH=/x\n[Ports]\nPATH=/y\n", "/x",
         "/x/Parmtool/"},
        {"empty PATH", "[Parmwin.Exe]\nPATH=\n", "", "/Parmtool/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // With no ini text the path still lies in an existing folder, so only the file itself is
        // missing.
        const std::string path = c.ini ? dir.Write("registry.ini", c.ini) : dir.Path() + "/registry.ini";
        SettingsStore store(path);
        EXPECT_EQ(store.ProductFolder(), c.product);
        EXPECT_EQ(store.ToolFolder(), c.tool);
    }
}

TEST(SettingsStoreTest, PortNamesToDevicePaths) {
    TempDir dir;
    // The key com2 is in lower case and still serves COM2, while the port name passed in must be
    // in capitals: "com1" gives an empty path below.
    SettingsStore store(dir.Write("registry.ini",
                                  "[Ports]\nCOM1=/dev/ttyUSB0\ncom2 = /dev/serial/by-id/rs485\n"
                                  "COM4=\n"));
    struct Case {
        const char* port;
        const char* device;
    };
    // An unmapped COMn falls back to /dev/ttyS(n-1), so COM10 gives /dev/ttyS9. Numbering starts
    // at 1, which leaves COM0 without a device, and a name that is already a device path comes
    // back unchanged.
    const Case cases[] = {
        {"COM1", "/dev/ttyUSB0"},
        {"COM2", "/dev/serial/by-id/rs485"},
        {"COM3", "/dev/ttyS2"},
        {"COM4", "/dev/ttyS3"},  // an empty mapping is no mapping
        {"COM8", "/dev/ttyS7"},
        {"COM10", "/dev/ttyS9"},
        {"/dev/pts/7", "/dev/pts/7"},
        {"COM0", ""},
        {"COM", ""},
        {"COM1x", ""},
        {"com1", ""},
        {"LPT1", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(store.DevicePath(c.port), c.device) << c.port;
}

TEST(SettingsStoreTest, DefaultPathFollowsXdgConfigHome) {
    EnvGuard xdg("XDG_CONFIG_HOME");
    EnvGuard home("HOME");
    setenv("HOME", "/home/op", 1);
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(SettingsStore::DefaultPath(), "/cfg/vexolan/registry.ini");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(SettingsStore::DefaultPath(), "/home/op/.config/vexolan/registry.ini");
    setenv("XDG_CONFIG_HOME", "relative/cfg", 1);  // not absolute: ignored
    EXPECT_EQ(SettingsStore::DefaultPath(), "/home/op/.config/vexolan/registry.ini");

    TempDir dir;
    dir.Write("vexolan/registry.ini", "[Parmwin.Exe]\nPATH=/from/xdg\n");
    setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
    // Built without a path, the store reads the file at the default place, here the one just
    // written.
    EXPECT_EQ(SettingsStore().ProductFolder(), "/from/xdg");
}

// The print folder kept in window.ini beside registry.ini, whole and in its style; a folder the
// file cannot hold is not kept, and the one kept before stays.
TEST(WindowMemoryTest, KeepsThePrintFolderInItsOwnFile) {
    EnvGuard xdg("XDG_CONFIG_HOME");
    TempDir dir;
    // The config folder does not exist yet, so the first write has to create both it and vexolan
    // below it.
    setenv("XDG_CONFIG_HOME", (dir.Path() + "/config").c_str(), 1);
    const WindowMemory memory;
    EXPECT_EQ(memory.PrintFolder(), "");
    std::string error;
    ASSERT_TRUE(memory.KeepPrintFolder("/home/op/报告 2026", error)) << error;
    const std::string file = dir.Path() + "/config/vexolan/window.ini";
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[Print]\nFolder=/home/op/报告 2026\n");
    // The mask drops the set-id and sticky bits; what remains must be 0700, open to the owner
    // alone.
    EXPECT_EQ((fs::status(dir.Path() + "/config/vexolan").permissions() & fs::perms::all),
              fs::perms::owner_all);
    // A second object given the explicit path shows that the value comes from the file and not
    // from the first object's memory.
    EXPECT_EQ(WindowMemory(file).PrintFolder(), "/home/op/报告 2026");
    // A line break, a space at either end, or no text at all. The call still returns true: passing
    // over such a folder does not count as a failure.
    for (const char* unkept : {"/home/op/two\nlines", "/home/op/ends ", " /home/op", ""}) {
        EXPECT_TRUE(memory.KeepPrintFolder(unkept, error)) << unkept;
        EXPECT_EQ(memory.PrintFolder(), "/home/op/报告 2026") << unkept;
    }
    // A configuration folder that cannot be made: the reason, and nothing kept.
    dir.Write("blocked", "");
    // "blocked" is a regular file, so no folder can be created below it and the system's reason is
    // "Not a directory".
    setenv("XDG_CONFIG_HOME", (dir.Path() + "/blocked").c_str(), 1);
    error.clear();
    EXPECT_FALSE(WindowMemory().KeepPrintFolder("/home/op", error));
    EXPECT_NE(error.find("Not a directory"), std::string::npos) << error;
    EXPECT_EQ(WindowMemory().PrintFolder(), "");
}

// Each thing kept leaves the others as they were, whatever order they come in.
TEST(WindowMemoryTest, KeepsTheLanguageBesideThePrintFolderAndTheHistory) {
    TempDir dir;
    const WindowMemory memory(dir.Path() + "/window.ini");
    EXPECT_EQ(memory.LanguageName(), "");
    std::string error;
    // Kept in the reverse of the order expected in the file: the sections have fixed places,
    // whichever value is written first.
    ASSERT_TRUE(memory.KeepLanguageName("en", error)) << error;
    ASSERT_TRUE(memory.KeepHistoryOn(false, error)) << error;
    ASSERT_TRUE(memory.KeepPrintFolder("/home/op", error)) << error;
    std::ifstream in(dir.Path() + "/window.ini", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              "[Print]\nFolder=/home/op\n[History]\nEnabled=0\n[Language]\nName=en\n");
    // A second value for the same key replaces the first, and the other two must survive that
    // rewrite.
    ASSERT_TRUE(memory.KeepLanguageName("zh", error)) << error;
    EXPECT_EQ(memory.LanguageName(), "zh");
    EXPECT_EQ(memory.PrintFolder(), "/home/op");
    EXPECT_FALSE(memory.HistoryOn());
}

}  // namespace
}  // namespace vx
