#pragma once
// The tuning workbench: the main window's result overlaid with a kept reference and added
// files, their resonances and anti-resonances, the suggested notch with a preview that follows
// its edit, the difference view, export of the chart, and the notch write. A result with its
// samples at hand is shown, tuned and previewed by its accurate response.
#include <QWidget>
#include <optional>
#include <vector>

#include "analysis/suggest.h"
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
struct PlotReadout;

class WorkbenchWindow : public QWidget {
    Q_OBJECT
public:
    explicit WorkbenchWindow(MainWindow& main);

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
    void addCurveFile();
    void removeSelected();
    void exportChart();
    void writeNotch();

private:
    void buildControls();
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
    std::optional<OverlayInput> reference_;
    std::optional<OverlayInput> current_;
    std::vector<OverlayInput> files_;
    std::optional<SuggestedSettings> suggestion_;
    WrittenSettings measuredWith_;  // the current result's
    bool notchesActed_ = false;     // in the current result's measurement
    bool editing_ = false;          // the spin boxes are being set from the suggestion
};

}  // namespace vx
