#pragma once
// The tuning workbench: the main window's result overlaid with a kept reference and added
// files, their resonances and anti-resonances, the suggested notch with a preview that follows
// its edit, the difference view, export of the chart, and the notch write.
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
    QPushButton* resetButton;
    QPushButton* exportButton;
    QTableWidget* peakTable;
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
    void takeSuggestedNotch();
    void updateButtons();
    void showReadout(const PlotReadout& readout);

    MainWindow& main_;
    std::optional<OverlayInput> reference_;
    std::optional<OverlayInput> current_;
    std::vector<OverlayInput> files_;
    std::optional<SuggestedSettings> suggestion_;
    bool editing_ = false;  // the spin boxes are being set from the suggestion
};

}  // namespace vx
