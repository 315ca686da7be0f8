#pragma once
// The main window: the two-page settings panel, the chart with its cursor, the menu, and the
// slots of the operator's controls. The slots delegate to the engine, the analysis sequence,
// the parameter writes, the chart, the reading cursor and the file code; the window keeps its
// own state: the shown result, where it came from and the folders.
#include <QMainWindow>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/conditions.h"
#include "analysis/response.h"
#include "analysis/suggest.h"
#include "app/messages.h"
#include "app/prompts.h"
#include "app/resultfiles.h"
#include "app/shownresult.h"
#include "bode/chart.h"
#include "bode/resultset.h"
#include "files/bodfile.h"
#include "files/writtenstore.h"
#include "link/paramwrite.h"
#include "platform/language.h"
#include "sequence/amplifiersession.h"
#include "sequence/analysisobserver.h"
#include "serial/servoset.h"

class QAction;
class QStatusBar;

namespace Ui {
class MainWindow;
}

namespace vx {

class AmpLink;
class AnalysisSequence;
class CommSettingsDialog;
class QtFdWatchSource;
class InstanceLock;
class PacketPort;
class ParameterWriter;
class ProgressWindow;
class ReadingCursor;
class QtTimerSource;
class SerialPort;
class TimerSource;
class WorkbenchWindow;
class HistoryBrowser;
class HistoryRecorder;
struct HistoryEntry;

struct AppOptions {
    int splashMs = 2000;
    bool startupWindows = true;  // the splash and the usage notice
    Prompts* prompts = nullptr;  // the real dialogs when null
    std::string registryPath;    // the settings store's file; its default when empty
    std::string manualFile;      // the installed manual; the one beside the program when empty
    // The engine's port and timers in place of the serial port and Qt's, for a test that runs
    // the window against an amplifier in its own process on the virtual clock.
    PacketPort* port = nullptr;
    TimerSource* timers = nullptr;
    std::string historyPath;                // the history database; its default when empty
    Language language = Language::Chinese;  // the one the program was started in
};

// True, after telling the operator, when another copy of the program is running.
bool RefuseSecondStart(InstanceLock& lock, Prompts& prompts);

class MainWindow : public QMainWindow, public AnalysisObserver {
    Q_OBJECT
public:
    explicit MainWindow(AppOptions options = {});
    ~MainWindow() override;

    // Splash, usage notice, the folders and the empty chart; the window is shown.
    void initialise();
    // The communication settings dialog: servo.set read and applied, the caption set.
    void createCommSettingsDialog();

    // What the tests and the program entry reach.
    ShownResult& shownResult() { return shown_; }
    AmpLink& link() { return session_->Link(); }
    AnalysisSequence& sequence() { return session_->Sequence(); }
    SerialPort& serialPort() { return session_->Port(); }
    CommSettings& commSettings() { return commSettings_; }
    const BodeChart& chart() const { return chart_; }
    CommSettingsDialog* commSettingsDialog() { return commSettingsDialog_; }
    ProgressWindow* progressWindow() { return progressWindow_; }
    const std::string& toolFolder() const { return toolFolder_; }
    const std::string& helpFile() const { return helpFile_; }
    const std::string& manualFile() const { return manualFile_; }
    std::string printedFileName() const;
    bool cursorShown() const;
    int cursorIndex() const;
    Prompts& prompts() { return *prompts_; }
    // Null until the tuning menu first opens it.
    WorkbenchWindow* workbench() { return workbench_; }
    // Null until the tuning menu first opens it.
    HistoryBrowser* historyBrowser() { return historyBrowser_; }
    // The history database this window keeps its analyses in and looks at.
    std::string historyPath() const;

    // An analysis is under way, from its identification read to the end of its wind-down.
    bool analysisRunning() const;
    // No analysis and no write under way, nor the second half of a notch write.
    bool linkIdle() const;
    // A notch's frequency (Hz, as the amplifier takes it) and, once the amplifier has accepted
    // it, its depth: two writes of the write buttons' path, each answered as theirs are. False,
    // with nothing sent, when the link is not idle.
    bool writeNotch(DepthParameter notch, int frequencyHz, int depthDb);
    // The device the current port name opens: with the station, the key of what was written.
    std::string portDevice() const;
    // What this program has written to the amplifier on the current port and station.
    WrittenRecord writtenToAmplifier() const;
    // The acquisitions in the samples file beside an opened Bode diagram file when they are its
    // result's; none otherwise, and the operator is told when the file is there but not taken.
    std::vector<AcquisitionBuffer> samplesBeside(const std::string& bodPath, const BodFile& file);

    // AnalysisObserver.
    void ShowWarning(const std::string& text) override;
    void ShowInformation(const std::string& text) override;
    void TransactionEnded(LinkOutcome outcome) override;
    void ShowProgress() override;
    void HideProgress() override;
    void SetProgressText(const std::string& text) override;
    void SetProgressPosition(int position) override;
    void SetProgressStep(int step) override;
    void StepProgress() override;
    void RunningChanged(bool running) override;
    void AmplifierIdentified(std::uint16_t code) override;
    void LinkActivity(bool busy, bool portOpen) override;
    ExcitationConditions ExcitationSettings() override;
    void ConditionsTaken(const ExcitationConditions& conditions) override;
    void ClearChart() override;
    void PlotResponse(const std::vector<ChartSegment>& segments) override;
    void ResultComplete() override;

public slots:
    void openResult();
    // Opened as "打开" opens the file it chose.
    void openFile(const QString& path);
    // From a start of the program while this copy runs, or from its own start: the window comes
    // to the front and opens `file` unless it is empty. Under a dialog the file waits for it to
    // close; before the window shows, everything waits for the start-up to hand it over again.
    void handOver(const QString& file);
    SaveResult saveResult();
    void printResult();
    void showHelp();
    void showAbout();
    void editCommSettings();
    void startOrStop();
    void writeCursorFrequency();
    void writeNotchDepth();
    void placeCursorAtResonance();
    void showWorkbench();
    void showHistoryBrowser();
    // Shown as an opened file is: its result computed again from its samples.
    void openHistoryEntry(const HistoryEntry& entry);

signals:
    // After an analysis has completed or a file has been opened.
    void resultChanged();
    void linkIdleChanged(bool idle);
    // A write was recorded, or another port or station was chosen.
    void writtenSettingsChanged();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The history: on unless registry.ini's [History] Enabled=0 or the menu's check item is off
    // (remembered in window.ini); each completed analysis is kept with its samples.
    void setUpHistory();
    void keepHistory(bool on);
    // Kept for the next start: the window's texts are all made in one language.
    void chooseLanguage(Language language);
    void rememberAnalysis();
    void buildControls();
    void buildMenu();
    void showChart();
    // What opening a file and a history entry share, once `shown_` holds the result: the
    // accepted conditions in the controls, the chart, the cursor and the actions.
    void showOpenedResult(const AcceptedFields& accepted);
    void showCursorValues(const BodePoint& p);
    void setCaption(const std::string& caption);
    void applyCommSettings();
    // On each LinkActivity: a notch's depth after its frequency, the answer to the writes, the
    // tuning actions and whether the link is idle.
    void noteLinkActivity();
    // linkIdleChanged when linkIdle() differs from what it last told.
    void publishLinkIdle();
    void updateTuningActions();
    void takeHandOver();
    // Just before each write: what it sets, recorded once the amplifier has accepted it.
    void expectWrite(std::optional<WrittenParameter> parameter, double value);
    // The write the amplifier accepted, recorded and kept for its answer.
    void recordAcceptedWrite();
    // A warning box; the link's own messages and the window's come through it.
    void warn(const QString& text);
    // The box for the writes accepted since the last one, and a failure to record them.
    void answerAcceptedWrites();

    // The controls as app/mainwindow.ui places them; each is found by its name.
    std::unique_ptr<Ui::MainWindow> ui_;
    QStatusBar* statusLine_;
    // Each has its name without the "_" as object name: the tests find it by that.
    QAction* openAction_;
    QAction* saveAction_;
    QAction* printAction_;
    QAction* quitAction_;
    QAction* commSettingsAction_;
    QAction* resonanceCursorAction_;
    QAction* workbenchAction_;
    QAction* helpAction_;
    QAction* aboutAction_;

    AppOptions options_;
    std::unique_ptr<Prompts> ownPrompts_;
    Prompts* prompts_;
    ShownResult shown_;
    std::unique_ptr<ResultFiles> files_;
    std::string productFolder_;
    std::string toolFolder_;  // ends with "/"
    std::string helpFile_;
    std::string manualFile_;
    ReadingCursor* cursor_ = nullptr;
    BodeChart chart_;
    CommSettings commSettings_;
    CommSetup commSetup_;
    std::unique_ptr<QtFdWatchSource> watches_;
    SerialPort::PortResolver devicePathOf_;  // through registry.ini, read at each call
    std::unique_ptr<QtTimerSource> timers_;
    std::unique_ptr<AmplifierSession> session_;
    std::unique_ptr<HistoryRecorder> history_;
    QAction* historyAction_ = nullptr;
    QAction* historyBrowserAction_ = nullptr;
    QAction* chineseAction_ = nullptr;
    QAction* englishAction_ = nullptr;
    HistoryBrowser* historyBrowser_ = nullptr;
    CommSettingsDialog* commSettingsDialog_ = nullptr;
    ProgressWindow* progressWindow_ = nullptr;
    WorkbenchWindow* workbench_ = nullptr;
    struct NotchDepthToWrite {
        DepthParameter notch;
        int depthDb;
        bool frequencyAccepted = false;
    };
    std::optional<NotchDepthToWrite> notchDepth_;  // a notch write's second half
    std::optional<AcceptedWrite> expectedWrite_;
    struct WriteAnswer {
        std::vector<AcceptedWrite> accepted;
        std::optional<std::string> notRecorded;  // the first reason
    };
    std::optional<WriteAnswer> answer_;  // accepted writes not told yet
    bool linkWasIdle_ = true;
    std::optional<QString> handedFile_;  // the latest one not opened yet
    bool raiseDue_ = false;
};

}  // namespace vx
