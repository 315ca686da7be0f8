#pragma once
// Every message box and file or print dialog of the program goes through this interface, so
// that tests can answer them.
#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "files/bodfile.h"

class QPrinter;
class QWidget;

namespace vx {

enum class CloseAnswer { Yes, No, Cancel };

// The save dialog's answer: the name given and the file type chosen with it. The window
// completes a name without an extension by the type (NameWithChosenExtension), as the dialog
// itself does before it asks whether to replace a file.
struct SaveChoice {
    QString path;  // empty when cancelled
    SaveFormat type = SaveFormat::Bod;
};

class Prompts {
public:
    virtual ~Prompts() = default;
    // Warning box with the one button "确定".
    virtual void Warning(const QString& title, const QString& text) = 0;
    virtual void Information(const QString& title, const QString& text) = 0;
    // The application's error box: title "Vexolan", an error icon.
    virtual void Error(const QString& text) = 0;
    // "是[&Y]", "否[&N]", "取消" under the title "警告"; Esc and the close box give Cancel.
    virtual CloseAnswer AskYesNoCancel(const QString& text) = 0;
    // "是[&Y]" and "否[&N]" under the title "确认"; Esc and the close box give no.
    virtual bool AskYesNo(const QString& text) = 0;
    // One line of text to edit, such as a history entry's note; none when cancelled.
    virtual std::optional<QString> EditText(const QString& title, const QString& label,
                                            const QString& text) = 0;
    // Where a Bode diagram file goes, `suggested` filled in; empty when cancelled.
    virtual QString ExportFileName(const QString& suggested) = 0;
    virtual SaveChoice SaveFileName() = 0;
    // Empty when cancelled.
    virtual QString OpenFileName() = 0;
    // Curves for the tuning workbench, one or several: Bode diagram files or quality tables of
    // averaged measurements. Empty when cancelled.
    virtual QStringList CurveFileNames() = 0;
    // Where the workbench's chart goes: a name whose extension (png, svg, pdf) the chosen type
    // completes when it has none. Empty when cancelled.
    virtual QString ChartFileName() = 0;
    // The print dialog; false when cancelled.
    virtual bool SetUpPrinter(QPrinter& printer) = 0;
    // Opens a document in the desktop's viewer for its type; false when none could.
    virtual bool ShowDocument(const QString& path) = 0;
    // The same dialogs, opened over another window of the program: centred on it and in front
    // of it, so that the main window does not come up in front of that window.
    virtual std::unique_ptr<Prompts> Over(QWidget* window) = 0;
};

// The real dialogs, owned by a parent window.
class QtPrompts : public Prompts {
public:
    explicit QtPrompts(QWidget* parent) : parent_(parent) {}
    void Warning(const QString& title, const QString& text) override;
    void Information(const QString& title, const QString& text) override;
    void Error(const QString& text) override;
    CloseAnswer AskYesNoCancel(const QString& text) override;
    bool AskYesNo(const QString& text) override;
    std::optional<QString> EditText(const QString& title, const QString& label, const QString& text) override;
    QString ExportFileName(const QString& suggested) override;
    SaveChoice SaveFileName() override;
    QString OpenFileName() override;
    QStringList CurveFileNames() override;
    QString ChartFileName() override;
    bool SetUpPrinter(QPrinter& printer) override;
    bool ShowDocument(const QString& path) override;
    std::unique_ptr<Prompts> Over(QWidget* window) override;

private:
    QWidget* parent_;
};

// The save dialog: the two file types, and a name typed without an extension completed with
// the chosen type's before the dialog asks whether to replace an existing file of that name.
// Qt's own dialog rather than the desktop's, so that the question comes after the completion
// and its texts are the ones the window loads.
class SaveFileDialog : public QFileDialog {
public:
    explicit SaveFileDialog(QWidget* parent);
    SaveFormat chosenType() const;
    void accept() override;
};

// The workbench's chart export: PNG, SVG and PDF, PNG preselected; a name typed without an
// extension gets the chosen type's before the dialog asks whether to replace a file.
class ChartFileDialog : public QFileDialog {
public:
    explicit ChartFileDialog(QWidget* parent);
};

// Texts of the program carry "\r\n" line breaks; a message box wants "\n".
QString BoxText(const std::string& text);

}  // namespace vx
