#pragma once
// The tuning workbench: the main window's result overlaid with a kept reference and added
// files, their resonances and anti-resonances, the suggested notch with a preview that follows
// its edit, the difference view, export of the chart, and the notch write. A result with its
// samples at hand is shown, tuned and previewed by its accurate response.
#include <QRect>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/suggest.h"
#include "files/historystore.h"
#include "workbench/overlay.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace vx {

class MainWindow;
class OverlayPlot;
class Prompts;
class TrendWindow;
struct PlotReadout;

// Where the workbench opens, its frame on the screen's `available` area, and where the main
// window's frame goes: beside the main window, on the right or else on the left, as wide as the
// room there allows down to `minimum`, its top level with the main window's as far as the screen
// allows. Where neither side has that room but the screen holds both side by side, the main
// window moves to the screen's edge it is nearer first. On a screen too narrow for both, the
// workbench opens at its minimum width against the edge of the wider side, covering as little of
// the main window as it can. No larger than the available area unless `minimum` is.
struct WorkbenchPlace {
    QRect workbench;
    QPoint main;  // the main window frame's top left, where it was unless it had to move
};
WorkbenchPlace PlaceWorkbench(const QRect& available, const QRect& mainFrame, QSize wanted, QSize minimum);

class WorkbenchWindow : public QWidget {
    Q_OBJECT
public:
    explicit WorkbenchWindow(MainWindow& main);
    ~WorkbenchWindow() override;

    // The curves in the chart's order: the reference, the current result, the added files.
    std::vector<OverlayInput> inputs() const;
    // Of the current result; none without one.
    const std::optional<SuggestedSettings>& suggestion() const { return suggestion_; }
    // The filter the preview shows (and the write sends); none without a current result.
    std::optional<NotchFilter> previewNotch() const;

    OverlayPlot* plot;
    QListWidget* entryList;
    QPushButton* addButton;
    QPushButton* keepButton;
    QPushButton* removeButton;
    QCheckBox* differenceBox;
    QCheckBox* mainCurvesBox;
    QPushButton* resetButton;
    QPushButton* exportButton;
    QPushButton* trendButton;
    QTableWidget* peakTable;
    QLabel* writtenLabel;
    QLabel* suggestionLabel;
    QComboBox* notchChoice;
    QSpinBox* frequencySpin;
    QSpinBox* depthSpin;
    QPushButton* writeButton;
    QLabel* readoutLabel;

public slots:
    // Takes the main window's shown result as the current one.
    void followMainResult();
    void keepAsReference();
    // Asks for one or several files and adds those that can be read, in the order given.
    void addCurveFiles();
    void removeSelected();
    void exportChart();
    void writeNotch();
    // Analyses from the history, added as files are.
    void addHistoryEntries(const std::vector<HistoryEntry>& entries);
    // The reference (before) from the history, kept until the operator changes it.
    void takeReference(const HistoryEntry& entry);
    // The history's trend for the station the communication settings use, in its own window.
    void showTrend();

private:
    void buildControls();
    void placeBesideMain();
    // Unless the operator chose one: the analysis of the current result's station before it.
    void takeDefaultReference();
    // Whether `path` could be read into `in`; if not, the operator has been told why.
    bool readCurveFile(const QString& path, OverlayInput& in);
    void recompose();
    void showSuggestion();
    void showWritten();
    // The written notch the chosen one replaces in the preview: the one that acted in the
    // current result's measurement.
    std::optional<NotchFilter> replacedNotch() const;
    void takeSuggestedNotch();
    void updateButtons();
    void showReadout(const PlotReadout& readout);

    MainWindow& main_;
    TrendWindow* trend_ = nullptr;      // made by the first showTrend
    std::unique_ptr<Prompts> prompts_;  // over this window
    std::optional<OverlayInput> reference_;
    bool referenceChosen_ = false;  // kept as reference or taken from the history by the operator
    std::optional<OverlayInput> current_;
    std::vector<OverlayInput> files_;  // each with the palette entry it got when added
    std::optional<SuggestedSettings> suggestion_;
    WrittenSettings measuredWith_;  // the current result's
    bool notchesActed_ = false;     // in the current result's measurement
    bool editing_ = false;          // the spin boxes are being set from the suggestion
};

}  // namespace vx
