#pragma once
// The main window: the two-page settings panel, the chart with its cursor, the menu, and every
// handler of the operator's controls. The handlers delegate to the engine, the analysis
// sequence, the parameter writes, the chart and the file code.
#include <QGroupBox>
#include <QMainWindow>
#include <QLineEdit>
#include <QSpinBox>
#include <memory>
#include <string>

#include "analysis/session.h"
#include "app/prompts.h"
#include "bode/chart.h"
#include "link/linkview.h"
#include "serial/servoset.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QStatusBar;
class QTabWidget;

namespace vx {

class AmpLink;
class AnalysisSequence;
class HandOver;
class HandOverNotifier;
class ParameterWriter;
class QtTimerSource;
class SerialPort;
class TButtondl;
class TForm2;
class TForm4;

struct AppOptions {
    int splashMs = 2000;
    bool startupWindows = true;      // the splash and the usage notice
    Prompts* prompts = nullptr;      // the real dialogs when null
    std::string registryPath;        // the settings store's file; its default when empty
};

// A spin edit whose value is always within its range: text that is not a number reads as the
// minimum, a number outside the range as the nearer limit, and the field shows the corrected
// number once it loses the focus.
class TSpinEdit : public QSpinBox {
public:
    TSpinEdit(int minimum, int maximum, int initial, int maxLength, QWidget* parent);
    int Value() const;
    void SetValue(int v);  // brought into the range as well
    QLineEdit* Editor() const { return lineEdit(); }

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    int valueFromText(const QString& text) const override;
    void fixup(QString& input) const override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int maxLength_;
};

// A group of two radio buttons side by side; one item is always selected.
class TRadioGroup : public QGroupBox {
public:
    TRadioGroup(const QString& caption, const QString& item0, const QString& item1, QWidget* parent);
    int ItemIndex() const;
    void SetItemIndex(int index);

private:
    QRadioButton* items_[2];
};

// The chart picture: shows its own copy of the chart at natural size, unscaled.
class TImage : public QWidget {
public:
    explicit TImage(QWidget* parent) : QWidget(parent) {}
    QImage Picture;
    void Show(const QImage& image) {
        Picture = image.copy();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override;
};

enum class SaveResult { Saved, Cancelled, Refused, Failed };

class InstanceLock;
// True, after telling the operator, when another copy of the program is running.
bool RefuseSecondStart(InstanceLock& lock, Prompts& prompts);

class TForm1 : public QMainWindow, public LinkView {
public:
    explicit TForm1(AppOptions options = {});
    ~TForm1() override;

    // Splash, usage notice, state set-up and the empty chart; the window is shown.
    void FormCreate();
    // The settings dialog's creation: servo.set read and applied, caption set.
    void CreateSettingsDialog();

    // Handlers of the controls and the menu.
    void ToolButton1Click();           // open
    SaveResult ToolButton2Click();     // save
    void ToolButton5Click();           // print
    void Exit1Click();
    void HELPH2Click();
    void A1Click();
    void S1Click();
    void BitBtn1Click();
    void Button1Click();               // cursor frequency write (Buttondl1)
    void Button2Click();               // attenuation write
    void Button10Click();              // cursor on the first point
    void ScrollBar1Change();
    void DrawChartFrame();

    // LinkView.
    void ShowWarning(const std::string& text) override;
    void ShowInformation(const std::string& text) override;
    void ShowProgress() override;
    void HideProgress() override;
    void SetProgressText(const std::string& text) override;
    void SetProgressPosition(int position) override;
    void SetProgressStep(int step) override;
    void ProgressStepIt() override;
    bool LoadButtonGlyph(const std::string& path) override;
    void EnableSave() override;
    void EnablePrint() override;
    void EnableCursorFrequencyWrite() override;
    void SetCaption(const std::string& caption) override;
    ExcitationConditions ReadExcitationControls() override;
    std::string CursorFrequencyText() override;
    int FrequencyTargetIndex() override;
    int DepthTargetIndex() override;
    int DepthValue() override;
    void PlotResponse(const std::vector<ChartSegment>& segments) override;
    void PlaceCursor() override;

    // What the tests and the program entry reach.
    Session& SessionData() { return session_; }
    AmpLink& Link() { return *link_; }
    AnalysisSequence& Sequence() { return *sequence_; }
    SerialPort& Port() { return *rs232c1_; }
    CommSettings& Settings() { return settings_; }
    const BodeChart& Chart() const { return chart_; }
    TForm2* Form2() { return form2_; }
    TForm4* Form4() { return form4_; }
    std::string HelpFile() const { return helpFile_; }
    std::string PrintedFileName() const;

    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    QFrame* Panel1;
    TImage* Image1;
    QScrollBar* ScrollBar1;
    QStatusBar* StatusBar1;
    TRadioGroup* RadioGroup1;
    TSpinEdit* SpinEdit1;
    TSpinEdit* SpinEdit2;
    TRadioGroup* RadioGroup2;
    QPushButton* BitBtn1;
    QLineEdit* Memo1;
    QLineEdit* Memo2;
    QLineEdit* Memo3;
    QComboBox* ComboBox1;
    TButtondl* Buttondl1;
    QComboBox* ComboBox2;
    TSpinEdit* SpinEdit3;
    QPushButton* Button2;
    QAction* Open1;
    QAction* Save1;
    QAction* Print1;
    QAction* Exit1;
    QAction* N5;
    QAction* HELPH2;
    QAction* A1;

    int CursorShown = 0;
    int CursorIndex = 0;

protected:
    void closeEvent(QCloseEvent* event) override;  // FormClose
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void BuildMenu();
    void ShowChart();
    void DrawCursorLine(int x);
    void ShowCursorValues(const BodePoint& p);
    QString FullPathText(const QString& path) const { return path; }

    AppOptions options_;
    std::unique_ptr<Prompts> ownPrompts_;
    Prompts* prompts_;
    Session session_;
    BodeChart chart_;
    CommSettings settings_;
    CommSetup setup_;
    std::string helpFile_;
    std::unique_ptr<HandOver> handover_;
    std::unique_ptr<HandOverNotifier> notifier_;
    std::unique_ptr<SerialPort> rs232c1_;
    std::unique_ptr<QtTimerSource> timers_;
    std::unique_ptr<AmpLink> link_;
    std::unique_ptr<AnalysisSequence> sequence_;
    std::unique_ptr<ParameterWriter> writer_;
    TForm2* form2_ = nullptr;
    TForm4* form4_ = nullptr;
};

}  // namespace vx
