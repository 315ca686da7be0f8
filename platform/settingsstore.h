// The settings store: what the parameter tool's registry entry and the port names gave on
// Windows, read from $XDG_CONFIG_HOME/vexolan/registry.ini (~/.config when unset):
//
//   [Parmwin.Exe]
//   PATH=/opt/MERIVO
//   [Ports]
//   COM1=/dev/ttyUSB0
#pragma once

#include <map>
#include <optional>
#include <string>

namespace vx {

// Vexolan's folder in the user's configuration: $XDG_CONFIG_HOME/vexolan, else
// $HOME/.config/vexolan (a relative XDG_CONFIG_HOME is ignored, as the base directory rules say).
std::string ConfigFolder();

// A small INI reader: [section], key=value, ';' and '#' comments; section and key names
// compare without regard to ASCII case, values are kept as written (trimmed).
class IniFile {
public:
    // nullopt when the file cannot be read.
    static std::optional<IniFile> Load(const std::string& path);
    static IniFile Parse(const std::string& text);

    bool HasSection(const std::string& section) const;
    std::optional<std::string> Value(const std::string& section, const std::string& key) const;

private:
    std::map<std::string, std::map<std::string, std::string>> sections_;  // lower-case names
};

class SettingsStore {
public:
    // Reads the default file.
    SettingsStore();
    // Reads the given file instead (tests, tools).
    explicit SettingsStore(std::string iniPath);

    // $XDG_CONFIG_HOME/vexolan/registry.ini, else $HOME/.config/vexolan/registry.ini.
    static std::string DefaultPath();

    const std::string& Path() const { return path_; }

    // [Parmwin.Exe] PATH; "/opt/MERIVO" without the file or the section; "" when the section
    // has no PATH.
    std::string ProductFolder() const;
    // ProductFolder + "/Parmtool/".
    std::string ToolFolder() const;

    // The device of a port name: "COMn" through [Ports], unmapped ones /dev/ttyS<n-1>; a name
    // that starts with "/" is a device path already. "" for any other name.
    std::string DevicePath(const std::string& portName) const;
    // Whether [Ports] gives a device for this port name.
    bool MapsPort(const std::string& portName) const;
    // False when [History] Enabled=0: the history is off whatever the window's menu says.
    bool HistoryAllowed() const;

private:
    std::string path_;
    std::optional<IniFile> ini_;
};

// What the window keeps from one run to the next, in ConfigFolder()/window.ini in registry.ini's
// style (registry.ini itself is the operator's and only read), rewritten whole:
//
//   [Print]
//   Folder=/home/engineer/reports
//   [History]
//   Enabled=0
//   [Language]
//   Name=en
class WindowMemory {
public:
    static std::string DefaultPath();
    explicit WindowMemory(std::string path = DefaultPath()) : path_(std::move(path)) {}

    // The folder the last PDF file was printed into; "" when none is kept.
    std::string PrintFolder() const;
    // False with the system's reason when the file cannot be written. A folder the file cannot
    // hold (a line break, blanks at either end) is not kept, and that is no failure.
    [[nodiscard]] bool KeepPrintFolder(const std::string& folder, std::string& error) const;
    // Whether the window keeps its analyses in the history (the menu's check item); on unless
    // turned off.
    bool HistoryOn() const;
    [[nodiscard]] bool KeepHistoryOn(bool on, std::string& error) const;
    // The language the operator chose in the window's menu ("en", "zh"), for the next start; ""
    // when none was chosen.
    std::string LanguageName() const;
    [[nodiscard]] bool KeepLanguageName(const std::string& name, std::string& error) const;

private:
    struct Kept {
        std::string printFolder;
        bool historyOn = true;
        std::string language;
    };
    Kept Read() const;
    [[nodiscard]] bool Write(const Kept& kept, std::string& error) const;
    std::string path_;
};

}  // namespace vx
