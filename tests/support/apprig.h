// A main window on its own settings, with dialogs answered by the test.
#pragma once
#include <QPrinter>
#include <QTest>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/mainwindow.h"
#include "app/prompts.h"

namespace vx::test {

struct Shown {
    std::string kind;  // warning, information, error, question
    QString title;
    QString text;
};

class ScriptedPrompts : public Prompts {
public:
    std::vector<Shown> shown;
    std::deque<QString> saveNames, openNames, curveNames, chartNames;
    // The file type chosen with each save name; the dialog's preselected one when none is left.
    std::deque<SaveFormat> saveTypes;
    std::deque<CloseAnswer> answers;
    std::function<bool(QPrinter&)> printer = [](QPrinter&) { return false; };
    // Runs while a warning or information box is open.
    std::function<void()> whileOpen;
    bool documentOpens = true;

    void Warning(const QString& title, const QString& text) override { Box("warning", title, text); }
    void Information(const QString& title, const QString& text) override { Box("information", title, text); }
    void Error(const QString& text) override { Box("error", QStringLiteral("Vexolan"), text); }
    CloseAnswer AskYesNoCancel(const QString& text) override {
        shown.push_back({"question", QStringLiteral("警告"), text});
        if (answers.empty()) return CloseAnswer::Cancel;
        const CloseAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    SaveChoice SaveFileName() override {
        SaveChoice choice{Take(saveNames), SaveFormat::Bod};
        if (!saveTypes.empty()) {
            choice.type = saveTypes.front();
            saveTypes.pop_front();
        }
        return choice;
    }
    QString OpenFileName() override { return Take(openNames); }
    QString CurveFileName() override { return Take(curveNames); }
    QString ChartFileName() override { return Take(chartNames); }
    bool SetUpPrinter(QPrinter& p) override { return printer(p); }
    bool ShowDocument(const QString& path) override {
        shown.push_back({"document", QString(), path});
        return documentOpens;
    }

    std::vector<QString> Texts(const std::string& kind) const {
        std::vector<QString> out;
        for (const Shown& s : shown)
            if (s.kind == kind) out.push_back(s.text);
        return out;
    }

private:
    void Box(const char* kind, const QString& title, const QString& text) {
        shown.push_back({kind, title, text});
        if (whileOpen) whileOpen();
    }
    static QString Take(std::deque<QString>& q) {
        if (q.empty()) return {};
        QString s = q.front();
        q.pop_front();
        return s;
    }
};

class TempFolder {
public:
    TempFolder() {
        char tmpl[] = "/tmp/vx-app-XXXXXX";
        path_ = ::mkdtemp(tmpl);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// registry.ini pointing at a product folder with servo.set, and COM1 at the given device.
struct AppRig {
    TempFolder dir;
    ScriptedPrompts prompts;
    std::unique_ptr<MainWindow> form;

    explicit AppRig(const std::string& com1 = "/dev/null/none",
                    const std::string& servoSet =
                        "line1\r\nline2\r\nVEL, COM1,38400,2,1000ms,8,2,0,0\r\nampid=01,ampname=SIM\r\n") {
        std::filesystem::create_directories(dir / "product/Parmtool");
        WriteText(dir / "registry.ini",
                  "[Parmwin.Exe]\nPATH=" + (dir / "product") + "\n[Ports]\nCOM1=" + com1 + "\n");
        WriteText(dir / "product/servo.set", servoSet);
        AppOptions options;
        options.startupWindows = false;
        options.prompts = &prompts;
        options.registryPath = dir / "registry.ini";
        form = std::make_unique<MainWindow>(options);
        form->initialise();
        form->createCommSettingsDialog();
    }
    ~AppRig() {
        // Nothing unsaved may stop the window from closing when the test ends.
        form->shownResult().unsaved = false;
        form->close();
    }
    std::string Caption() const { return form->windowTitle().toStdString(); }
};

}  // namespace vx::test
