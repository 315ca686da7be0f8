#pragma once
// The communication settings dialog over the settings logic.
#include <QDialog>

#include "serial/servoset.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace vx {

class CommSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // The dialog over the settings logic; "确定" applies the choice to settings and port.
    // devicePathOf: the device a port name opens, as the port resolves it, so that the dialog
    // shows the device the port will really try.
    CommSettingsDialog(QWidget* owner, CommSetup& setup, CommSettings& settings, SerialPort& port,
                       SerialPort::PortResolver devicePathOf);

    // Fills the lists from the settings and shows the dialog modally; returns the new caption
    // when "确定" was pressed.
    std::optional<std::string> edit();

    QComboBox* portList;
    // Beside portList: the chosen port's device path and whether that device is there.
    QLabel* deviceLabel;
    QComboBox* timeoutList;
    QComboBox* baudList;
    QComboBox* stationList;
    QPushButton* okButton;
    QPushButton* cancelButton;

private slots:
    void apply();
    void showDevice();

private:
    CommSetup& setup_;
    CommSettings& settings_;
    SerialPort& port_;
    SerialPort::PortResolver devicePathOf_;
    std::optional<std::string> applied_;
};

}  // namespace vx
