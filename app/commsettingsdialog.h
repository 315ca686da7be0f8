#pragma once
// The communication settings dialog over the settings logic.
#include <QDialog>

#include "serial/servoset.h"

class QComboBox;
class QPushButton;

namespace vx {

class CommSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // The dialog over the settings logic; "确定" applies the choice to settings and port.
    CommSettingsDialog(QWidget* owner, CommSetup& setup, CommSettings& settings, SerialPort& port);

    // Fills the lists from the settings and shows the dialog modally; returns the new caption
    // when "确定" was pressed.
    std::optional<std::string> edit();

    QComboBox* portList;
    QComboBox* timeoutList;
    QComboBox* baudList;
    QComboBox* stationList;
    QPushButton* okButton;
    QPushButton* cancelButton;

private slots:
    void apply();

private:
    CommSetup& setup_;
    CommSettings& settings_;
    SerialPort& port_;
    std::optional<std::string> applied_;
};

}  // namespace vx
