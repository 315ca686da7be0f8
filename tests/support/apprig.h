// A main window on its own settings, with dialogs answered by the test; and the same window
// against the simulated amplifier in this process, on the virtual clock.
#pragma once
#include <QCoreApplication>
#include <QObject>
#include <QPrinter>
#include <QTest>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/mainwindow.h"
#include "app/prompts.h"
#include "tests/support/envguard.h"
#include "tests/support/linkrig.h"
#include "tests/support/tempdir.h"
#include "tools/ampsim/amplifier.h"

namespace vx::test {

struct Shown {
    std::string kind;  // warning, information, error, question
    QString title;
    QString text;
    QWidget* over = nullptr;  // the window it opened over (Prompts::Over); null: the main window
};

// One answer of the add-files dialog: the files chosen together; a single name is one file.
struct CurveChoice {
    CurveChoice(const QString& one) : files{one} {}
    CurveChoice(QStringList several) : files(std::move(several)) {}
    QStringList files;
};

class ScriptedPrompts : public Prompts {
public:
    std::vector<Shown> shown;
    std::deque<QString> saveNames, openNames, chartNames;
    std::deque<CurveChoice> curveNames;
    // The window each file dialog opened over, in order, as `over` of Shown.
    std::vector<QWidget*> fileDialogsOver;
    // The file type chosen with each save name; the dialog's preselected one when none is left.
    std::deque<SaveFormat> saveTypes;
    std::deque<CloseAnswer> answers;
    std::deque<bool> yesNo;                    // no when none is left
    std::deque<std::optional<QString>> edits;  // cancelled when none is left
    std::deque<QString> exportNames;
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
    bool AskYesNo(const QString& text) override {
        shown.push_back({"question", QStringLiteral("确认"), text, over_});
        if (yesNo.empty()) return false;
        const bool a = yesNo.front();
        yesNo.pop_front();
        return a;
    }
    std::optional<QString> EditText(const QString& title, const QString& label,
                                    const QString& text) override {
        shown.push_back({"edit", title, label + QLatin1Char('\n') + text, over_});
        if (edits.empty()) return std::nullopt;
        std::optional<QString> a = edits.front();
        edits.pop_front();
        return a;
    }
    QString ExportFileName(const QString&) override {
        fileDialogsOver.push_back(over_);
        return Take(exportNames);
    }
    SaveChoice SaveFileName() override {
        fileDialogsOver.push_back(over_);
        SaveChoice choice{Take(saveNames), SaveFormat::Bod};
        if (!saveTypes.empty()) {
            choice.type = saveTypes.front();
            saveTypes.pop_front();
        }
        return choice;
    }
    QString OpenFileName() override {
        fileDialogsOver.push_back(over_);
        return Take(openNames);
    }
    QStringList CurveFileNames() override {
        fileDialogsOver.push_back(over_);
        if (curveNames.empty()) return {};
        QStringList names = curveNames.front().files;
        curveNames.pop_front();
        return names;
    }
    QString ChartFileName() override {
        fileDialogsOver.push_back(over_);
        return Take(chartNames);
    }
    bool SetUpPrinter(QPrinter& p) override { return printer(p); }
    bool ShowDocument(const QString& path) override {
        shown.push_back({"document", QString(), path, over_});
        return documentOpens;
    }
    std::unique_ptr<Prompts> Over(QWidget* window) override;

    std::vector<QString> Texts(const std::string& kind) const {
        std::vector<QString> out;
        for (const Shown& s : shown)
            if (s.kind == kind) out.push_back(s.text);
        return out;
    }

private:
    friend class ScriptedPromptsOver;
    void Box(const char* kind, const QString& title, const QString& text) {
        shown.push_back({kind, title, text, over_});
        if (whileOpen) whileOpen();
    }
    QWidget* over_ = nullptr;
    static QString Take(std::deque<QString>& q) {
        if (q.empty()) return {};
        QString s = q.front();
        q.pop_front();
        return s;
    }
};

// The same answers for dialogs over another window, each recorded with that window.
class ScriptedPromptsOver : public Prompts {
    // Runs `f` with the answers recording this window.
    template <typename F>
    auto Run(F f) {
        QWidget* before = std::exchange(answers_.over_, window_);
        struct Back {
            ScriptedPrompts& a;
            QWidget* w;
            ~Back() { a.over_ = w; }
        } back{answers_, before};
        return f();
    }

public:
    ScriptedPromptsOver(ScriptedPrompts& answers, QWidget* window) : answers_(answers), window_(window) {}
    void Warning(const QString& title, const QString& text) override {
        Run([&] { answers_.Warning(title, text); });
    }
    void Information(const QString& title, const QString& text) override {
        Run([&] { answers_.Information(title, text); });
    }
    void Error(const QString& text) override {
        Run([&] { answers_.Error(text); });
    }
    CloseAnswer AskYesNoCancel(const QString& text) override {
        return Run([&] { return answers_.AskYesNoCancel(text); });
    }
    bool AskYesNo(const QString& text) override {
        return Run([&] { return answers_.AskYesNo(text); });
    }
    std::optional<QString> EditText(const QString& title, const QString& label,
                                    const QString& text) override {
        return Run([&] { return answers_.EditText(title, label, text); });
    }
    QString ExportFileName(const QString& suggested) override {
        return Run([&] { return answers_.ExportFileName(suggested); });
    }
    SaveChoice SaveFileName() override {
        return Run([&] { return answers_.SaveFileName(); });
    }
    QString OpenFileName() override {
        return Run([&] { return answers_.OpenFileName(); });
    }
    QStringList CurveFileNames() override {
        return Run([&] { return answers_.CurveFileNames(); });
    }
    QString ChartFileName() override {
        return Run([&] { return answers_.ChartFileName(); });
    }
    bool SetUpPrinter(QPrinter& p) override {
        return Run([&] { return answers_.SetUpPrinter(p); });
    }
    bool ShowDocument(const QString& path) override {
        return Run([&] { return answers_.ShowDocument(path); });
    }
    std::unique_ptr<Prompts> Over(QWidget* window) override { return answers_.Over(window); }

private:
    ScriptedPrompts& answers_;
    QWidget* window_;
};

inline std::unique_ptr<Prompts> ScriptedPrompts::Over(QWidget* window) {
    return std::make_unique<ScriptedPromptsOver>(*this, window);
}

// The child of `parent` with that type and object name, as the tests find the windows' controls.
// A missing one is thrown rather than returned as null: gtest reports it as the test's failure.
template <typename T>
T* Child(const QObject& parent, const char* name) {
    T* child = parent.findChild<T*>(QLatin1String(name));
    if (!child)
        throw std::logic_error(std::string("no ") + T::staticMetaObject.className() + " named \"" + name +
                               "\" in " + parent.metaObject()->className());
    return child;
}

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// $XDG_CONFIG_HOME at a folder of the test while it lives, so that what the window records of
// its writes never lands in the user's configuration.
class ScratchConfigHome {
public:
    explicit ScratchConfigHome(const std::string& folder) { ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1); }

private:
    EnvGuard guard_{"XDG_CONFIG_HOME"};
};

// registry.ini pointing at a product folder with servo.set, and COM1 at the given device.
// The written settings go to dir / "config". With a port and timers, the engine uses those.
struct AppRig {
    TempDir dir{"vx-app"};
    ScratchConfigHome configHome{dir / "config"};
    ScriptedPrompts prompts;
    std::unique_ptr<MainWindow> form;

    explicit AppRig(const std::string& com1 = "/dev/null/none",
                    const std::string& servoSet =
                        "line1\r\nline2\r\nVEL, COM1,38400,2,1000ms,8,2,0,0\r\nampid=01,ampname=SIM\r\n",
                    PacketPort* port = nullptr, TimerSource* timers = nullptr,
                    Language language = Language::Chinese) {
        std::filesystem::create_directories(dir / "product/Parmtool");
        WriteText(dir / "registry.ini",
                  "[Parmwin.Exe]\nPATH=" + (dir / "product") + "\n[Ports]\nCOM1=" + com1 + "\n");
        WriteText(dir / "product/servo.set", servoSet);
        AppOptions options;
        options.startupWindows = false;
        options.prompts = &prompts;
        options.registryPath = dir / "registry.ini";
        options.port = port;
        options.timers = timers;
        options.historyPath = dir / "history.sqlite";
        options.language = language;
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

// The window against the simulated amplifier, which answers each request at once on the
// virtual clock; COM1 names `device`, where the written settings are kept.
struct SimulatedAppRig {
    VirtualClock clock;
    FakePort port{clock};
    ampsim::Amplifier amp;
    AppRig app;
    static constexpr const char* kDevice = "/dev/ttyVX0";

    explicit SimulatedAppRig(const ampsim::AmpConfig& config)
        : amp(config),
          app(kDevice, "line1\r\nline2\r\nVEL, COM1,38400,2,1000ms,8,2,0,0\r\nampid=01,ampname=SIM\r\n",
              &port, &clock) {
        port.onWrite = [this](const Bytes& request) {
            const auto out = amp.Handle(request);
            if (out && out->reply) port.DeliverAfter(out->delayMs, out->bytes);
        };
    }

    MainWindow& Window() { return *app.form; }

    // Runs the clock and Qt's queued calls until `done` holds; false once nothing is left to
    // run or the clock has gone `limitMs` further.
    bool RunUntil(const std::function<bool()>& done, std::int64_t limitMs = 600000) {
        const std::int64_t end = clock.Now() + limitMs;
        while (true) {
            QCoreApplication::processEvents();
            if (done()) return true;
            const std::int64_t next = clock.NextDue();
            if (next < 0 || next > end) return false;
            clock.Advance(next - clock.Now());
        }
    }
    // Until the analysis or write is over, and the window has had its queued look at the link.
    bool RunToIdle() {
        const bool idle = RunUntil([this] { return Window().linkIdle() && !port.IsOpen(); });
        QCoreApplication::processEvents();
        return idle;
    }
    // A whole analysis from the start button; false when no result came.
    bool Analyse() {
        int completed = 0;
        const auto c = QObject::connect(app.form.get(), &MainWindow::resultChanged, [&] { ++completed; });
        Window().startOrStop();
        const bool done = RunUntil([&] { return completed > 0; }) && RunToIdle();
        QObject::disconnect(c);
        return done;
    }
};

}  // namespace vx::test
