#pragma once
// The history's trend for one station in a window of its own, beside the workbench: the trend
// chart of the analyses kept in the history database, the station chosen in a spin box. It only
// reads: a history not there yet is an empty chart with a plain line, never made or an error box.
#include <QWidget>
#include <string>

class QLabel;
class QPushButton;
class QSpinBox;

namespace vx {

class TrendPlot;

class TrendWindow : public QWidget {
    Q_OBJECT
public:
    // `historyPath`: the database the main window keeps its analyses in.
    TrendWindow(std::string historyPath, int station, QWidget* parent = nullptr);

    const std::string& historyPath() const { return historyPath_; }

    TrendPlot* plot;
    QSpinBox* stationSpin;
    QPushButton* reloadButton;
    QLabel* messageLabel;  // why the chart is empty, or why the history cannot be read

public slots:
    // Reads the station's analyses from the history again.
    void reload();
    void setStation(int station);

private:
    std::string historyPath_;
};

}  // namespace vx
