#pragma once
// The communication settings dialog over the settings logic.
#include <QDialog>

#include "serial/servoset.h"

class QComboBox;
class QPushButton;

namespace vx {

class TForm2 : public QDialog {
public:
    // Reads the settings file (ReadSettingsFile) and applies it to settings, port and caption.
    TForm2(QWidget* owner, CommSetup& setup, CommSettings& settings, SerialPort& port);

    // Fills the lists from the settings and shows the dialog modally; returns the new caption
    // when "确定" was pressed.
    std::optional<std::string> S1Click();

    QComboBox* ComboBox1;  // port
    QComboBox* ComboBox3;  // time-out
    QComboBox* ComboBox2;  // baud rate
    QComboBox* ComboBox4;  // station
    QPushButton* Button1;
    QPushButton* Button2;

private:
    void Button1Click();
    void Button2Click();

    CommSetup& setup_;
    CommSettings& settings_;
    SerialPort& port_;
    std::optional<std::string> applied_;
};

}  // namespace vx
