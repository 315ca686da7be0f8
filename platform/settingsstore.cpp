/*
 * Parses INI text into maps keyed by lower-case names and answers settings questions from them.
 * SettingsStore loads its file once, in the constructor, so later edits to the file are not seen
 * by that object. WindowMemory holds just a path: its getters read the file afresh, and a Keep
 * call that stores something reads the kept values, changes one and writes them back together.
 */
#include "platform/settingsstore.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/atomicfile.h"

namespace vx {

namespace {

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Folds A to Z alone, so the bytes of UTF-8 text pass unchanged and the result does not depend on
// the locale.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

std::optional<IniFile> IniFile::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file still loads, as an IniFile without sections; a file that cannot be opened
    // gives nullopt.
    if (in.bad()) return std::nullopt;
    return Parse(text.str());
}

IniFile IniFile::Parse(const std::string& text) {
    IniFile ini;
    std::string body = text;
    // A UTF-8 byte order mark would otherwise stick to the first line and hide a section header
    // there.
    if (body.rfind("\xEF\xBB\xBF", 0) == 0) body.erase(0, 3);
    std::istringstream lines(body);
    std::string line;
    std::map<std::string, std::string>* current = nullptr;
    while (std::getline(lines, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[') {
            const auto close = line.find(']');
            if (close == std::string::npos) {
                current = nullptr;  // a broken header: its keys belong nowhere
                continue;
            }
            // Creates the section even when no key follows, which is what HasSection reports. A
            // repeated header, such as [Ports] and later [ports], continues the same section.
            current = &ini.sections_[Lower(Trim(line.substr(1, close - 1)))];
            continue;
        }
        const auto eq = line.find('=');
        if (current == nullptr || eq == std::string::npos) continue;
        const std::string key = Lower(Trim(line.substr(0, eq)));
        // The last of duplicate keys wins. The split is at the first '=', so "A=b=c" stores "b=c"
        // under "a".
        if (!key.empty()) (*current)[key] = Trim(line.substr(eq + 1));
    }
    return ini;
}

bool IniFile::HasSection(const std::string& section) const { return sections_.count(Lower(section)) != 0; }

std::optional<std::string> IniFile::Value(const std::string& section, const std::string& key) const {
    const auto s = sections_.find(Lower(section));
    if (s == sections_.end()) return std::nullopt;
    const auto k = s->second.find(Lower(key));
    if (k == s->second.end()) return std::nullopt;
    return k->second;
}

std::string ConfigFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/vexolan";
    const char* home = std::getenv("HOME");
    std::string h = home != nullptr ? home : "";
    // With HOME unset or empty, the home directory comes from the user's passwd entry.
    if (h.empty()) {
        if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) h = pw->pw_dir;
    }
    return h + "/.config/vexolan";
}

SettingsStore::SettingsStore() : SettingsStore(DefaultPath()) {}

SettingsStore::SettingsStore(std::string iniPath) : path_(std::move(iniPath)) {
    // An empty path leaves ini_ unset, so the store answers with its defaults just as it does when
    // the file cannot be read.
    if (!path_.empty()) ini_ = IniFile::Load(path_);
}

std::string SettingsStore::DefaultPath() { return ConfigFolder() + "/registry.ini"; }

std::string SettingsStore::ProductFolder() const {
    if (!ini_ || !ini_->HasSection("Parmwin.Exe")) return "/opt/MERIVO";
    return ini_->Value("Parmwin.Exe", "PATH").value_or("");
}

std::string SettingsStore::ToolFolder() const { return ProductFolder() + "/Parmtool/"; }

std::string SettingsStore::DevicePath(const std::string& portName) const {
    if (!portName.empty() && portName[0] == '/') return portName;
    if (portName.size() < 4 || portName.compare(0, 3, "COM") != 0) return {};
    const std::string digits = portName.substr(3);
    // Three digits at most keep std::stoi in range, and the size check above guarantees at least
    // one. A leading zero is refused, so COM0 and COM01 give "", while an unmapped COM10 becomes
    // /dev/ttyS9.
    if (digits.size() > 3 || digits[0] == '0') return {};
    for (char c : digits)
        if (c < '0' || c > '9') return {};
    if (ini_) {
        if (auto mapped = ini_->Value("Ports", portName); mapped && !mapped->empty()) return *mapped;
    }
    return "/dev/ttyS" + std::to_string(std::stoi(digits) - 1);
}

bool SettingsStore::MapsPort(const std::string& portName) const {
    // A key with an empty value counts as unmapped, in line with DevicePath, which then falls back
    // to the ttyS name.
    return ini_ && !ini_->Value("Ports", portName).value_or("").empty();
}

bool SettingsStore::HistoryAllowed() const {
    // Only the exact value "0" turns the history off; a missing key, or a value such as "no",
    // leaves it on.
    return !ini_ || ini_->Value("History", "Enabled").value_or("1") != "0";
}

std::string WindowMemory::DefaultPath() { return ConfigFolder() + "/window.ini"; }

WindowMemory::Kept WindowMemory::Read() const {
    const std::optional<IniFile> ini = IniFile::Load(path_);
    if (!ini) return {};
    return {ini->Value("Print", "Folder").value_or(""), ini->Value("History", "Enabled").value_or("1") != "0",
            ini->Value("Language", "Name").value_or("")};
}

std::string WindowMemory::PrintFolder() const { return Read().printFolder; }

bool WindowMemory::KeepPrintFolder(const std::string& folder, std::string& error) const {
    // Parse reads line by line and trims values, so such a folder would come back changed; the
    // folder kept before stays in the file.
    if (folder.empty() || folder.find_first_of("\r\n") != std::string::npos || Trim(folder) != folder)
        return true;
    // Write replaces the whole file, so the other kept values have to be read first or they would
    // be lost.
    Kept kept = Read();
    kept.printFolder = folder;
    return Write(kept, error);
}

bool WindowMemory::HistoryOn() const { return Read().historyOn; }

bool WindowMemory::KeepHistoryOn(bool on, std::string& error) const {
    Kept kept = Read();
    kept.historyOn = on;
    return Write(kept, error);
}

std::string WindowMemory::LanguageName() const { return Read().language; }

bool WindowMemory::KeepLanguageName(const std::string& name, std::string& error) const {
    Kept kept = Read();
    kept.language = name;
    return Write(kept, error);
}

bool WindowMemory::Write(const Kept& kept, std::string& error) const {
    if (!MakeFoldersFor(path_, error)) return false;
    // Values equal to Read's defaults are left out. With no folder, history on and no language the
    // text is empty, and Read gives the same Kept back.
    std::string text;
    if (!kept.printFolder.empty()) text += "[Print]\nFolder=" + kept.printFolder + "\n";
    if (!kept.historyOn) text += "[History]\nEnabled=0\n";
    if (!kept.language.empty()) text += "[Language]\nName=" + kept.language + "\n";
    return WriteFileAtomically(path_, text, error);
}

}  // namespace vx
