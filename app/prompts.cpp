/*
 * Puts questions and messages to the operator in Qt dialogs and turns the outcome into plain
 * values. Apart from ShowDocument, the QtPrompts methods that show something build a dialog on the
 * stack, run it with exec and so block until it is answered. A dismissed file dialog gives an
 * empty result, which callers must take as a refusal. The save and chart dialogs are classes of
 * their own because the chosen file type has to affect the name before Qt asks about replacing a
 * file.
 */
#include "app/prompts.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>

#include "app/messages.h"
#include "files/save.h"
#include "platform/linebreaks.h"

namespace vx {

// The translation is looked up first, with the text exactly as passed in; converting its line
// breaks earlier would change the lookup key.
QString BoxText(const std::string& text) { return QString::fromStdString(UnixLineBreaks(Translated(text))); }

namespace {
// The button is added by hand so that its caption comes from the program's own translations. As
// the only button it also answers Escape.
void OneButtonBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
    box.addButton(Tr(QT_TRANSLATE_NOOP("vx", "确定")), QMessageBox::AcceptRole);
    box.exec();
}
}  // namespace

void QtPrompts::Warning(const QString& title, const QString& text) {
    OneButtonBox(parent_, QMessageBox::Warning, title, text);
}

void QtPrompts::Information(const QString& title, const QString& text) {
    OneButtonBox(parent_, QMessageBox::Information, title, text);
}

void QtPrompts::Error(const QString& text) {
    OneButtonBox(parent_, QMessageBox::Critical, QStringLiteral("Vexolan"), text);
}

// Whatever is not a click on yes or no counts as Cancel, including Escape and closing the box, so
// a dismissed question never passes for a decision.
CloseAnswer QtPrompts::AskYesNoCancel(const QString& text) {
    QMessageBox box(QMessageBox::Warning, Tr(QT_TRANSLATE_NOOP("vx", "警告")), text, QMessageBox::NoButton,
                    parent_);
    QPushButton* yes = box.addButton(Tr(QT_TRANSLATE_NOOP("vx", "是[&Y]")), QMessageBox::YesRole);
    QPushButton* no = box.addButton(Tr(QT_TRANSLATE_NOOP("vx", "否[&N]")), QMessageBox::NoRole);
    QPushButton* cancel = box.addButton(Tr(QT_TRANSLATE_NOOP("vx", "取消")), QMessageBox::RejectRole);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == yes) return CloseAnswer::Yes;
    if (box.clickedButton() == no) return CloseAnswer::No;
    return CloseAnswer::Cancel;
}

bool QtPrompts::AskYesNo(const QString& text) {
    QMessageBox box(QMessageBox::Question, Tr(QT_TRANSLATE_NOOP("vx", "确认")), text, QMessageBox::NoButton,
                    parent_);
    QPushButton* yes = box.addButton(Tr(QT_TRANSLATE_NOOP("vx", "是[&Y]")), QMessageBox::YesRole);
    QPushButton* no = box.addButton(Tr(QT_TRANSLATE_NOOP("vx", "否[&N]")), QMessageBox::NoRole);
    // No is both the default and the escape button, so a stray Enter or Escape cannot confirm.
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

std::optional<QString> QtPrompts::EditText(const QString& title, const QString& label, const QString& text) {
    QInputDialog dialog(parent_);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextValue(text);
    dialog.setOkButtonText(Tr(QT_TRANSLATE_NOOP("vx", "确定")));
    dialog.setCancelButtonText(Tr(QT_TRANSLATE_NOOP("vx", "取消")));
    // A missing value means the operator cancelled; an empty string means an empty text was
    // confirmed. Callers need to keep the two apart.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
}

QString QtPrompts::ExportFileName(const QString& suggested) {
    QFileDialog dialog(parent_);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(QStringLiteral("Bode diagram File (*.bod)"));
    // Added by Qt when the typed name has no suffix.
    dialog.setDefaultSuffix(QStringLiteral("bod"));
    dialog.selectFile(suggested);
    dialog.setSizeGripEnabled(true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

SaveFileDialog::SaveFileDialog(QWidget* parent) : QFileDialog(parent) {
    setAcceptMode(QFileDialog::AcceptSave);
    setOption(QFileDialog::DontUseNativeDialog);
    setNameFilters({QStringLiteral("Bode diagram File (*.bod)"), QStringLiteral("CSV File (*.csv)")});
    setOption(QFileDialog::ReadOnly, false);
    setSizeGripEnabled(true);
}

// Relies on CSV being second in the constructor's filter list. Any other index, including -1 for a
// filter not found, means Bod.
SaveFormat SaveFileDialog::chosenType() const {
    return nameFilters().indexOf(selectedNameFilter()) == 1 ? SaveFormat::Csv : SaveFormat::Bod;
}

// The name is completed before the base class accepts it, so that Qt's replace question is about
// the file that will really be written. Completing it afterwards could overwrite a file without
// asking.
void SaveFileDialog::accept() {
    const QStringList files = selectedFiles();
    // A directory is passed on unchanged, since accepting one in the dialog means entering it.
    if (files.size() == 1 && !QFileInfo(files.first()).isDir()) {
        const QString completed =
            QString::fromStdString(NameWithChosenExtension(files.first().toStdString(), chosenType()));
        if (completed != files.first()) {
            // Qt leaves the name field as typed while it has the focus.
            QWidget* focused = focusWidget();
            if (focused) focused->clearFocus();
            selectFile(completed);
            // The focus goes back where it was, because the base class may keep the dialog open,
            // for instance when replacing is declined.
            if (focused) focused->setFocus();
        }
    }
    QFileDialog::accept();
}

SaveChoice QtPrompts::SaveFileName() {
    SaveFileDialog dialog(parent_);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return {dialog.selectedFiles().first(), dialog.chosenType()};
}

QString QtPrompts::OpenFileName() {
    QFileDialog dialog(parent_);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Qt's own, as the save dialog: in the window's language whatever the desktop's is.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("Bode diagram Files (*.bod)"));
    dialog.setDefaultSuffix(QStringLiteral("bod"));
    dialog.setSizeGripEnabled(true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

QStringList QtPrompts::CurveFileNames() {
    QFileDialog dialog(parent_);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(
        {QStringLiteral("Bode diagram Files (*.bod)"), QStringLiteral("Quality tables (*.csv)")});
    dialog.setSizeGripEnabled(true);
    // No check for an empty selection is needed, as an empty list already says that nothing was
    // chosen.
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}

ChartFileDialog::ChartFileDialog(QWidget* parent) : QFileDialog(parent) {
    // The order must match the name filters below, since a filter's index picks its suffix. Being
    // static, the list is still there when the lambda runs after the constructor has returned.
    static const QStringList kSuffixes = {QStringLiteral("png"), QStringLiteral("svg"),
                                          QStringLiteral("pdf")};
    setAcceptMode(QFileDialog::AcceptSave);
    setOption(QFileDialog::DontUseNativeDialog);
    setNameFilters(
        {QStringLiteral("PNG (*.png)"), QStringLiteral("SVG (*.svg)"), QStringLiteral("PDF (*.pdf)")});
    // The signal comes only with a change of filter, so the suffix for the initial PNG filter is
    // set here.
    setDefaultSuffix(kSuffixes[0]);
    // Qt completes a bare name with the default suffix before its replace question.
    connect(this, &QFileDialog::filterSelected, this, [this](const QString& filter) {
        // Choosing "SVG (*.svg)" gives index 1, so a typed "plot" becomes "plot.svg". A name that
        // already has a suffix keeps it.
        const int i = nameFilters().indexOf(filter);
        if (i >= 0) setDefaultSuffix(kSuffixes[i]);
    });
    setSizeGripEnabled(true);
}

QString QtPrompts::ChartFileName() {
    ChartFileDialog dialog(parent_);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

// On acceptance the dialog has stored the operator's choices in the caller's printer; false means
// nothing should be printed.
bool QtPrompts::SetUpPrinter(QPrinter& printer) {
    QPrintDialog dialog(&printer, parent_);
    return dialog.exec() == QDialog::Accepted;
}

// True means that the launcher started, not that the document is on screen. A later failure is
// reported from the finished handler, after this method has returned.
bool QtPrompts::ShowDocument(const QString& path) {
    // Qt only reports that it started xdg-open, which exits non-zero later when the desktop has
    // no viewer for the file: run it ourselves, so that case gets its message too.
    const QString launcher = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (launcher.isEmpty()) return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    // On the heap because it outlives this call: the handler disposes of it after a run, and the
    // parent, if there is one, when the window goes first.
    auto* process = new QProcess(parent_);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(
        process, &QProcess::finished, process,
        [process, parent = QPointer<QWidget>(parent_), path](int code, QProcess::ExitStatus status) {
            // Deleting directly would destroy the process while it is still emitting its signal.
            process->deleteLater();
            if (status != QProcess::NormalExit || code != 0) QtPrompts(parent).Error(NoViewerFor(path));
        });
    // The path goes as one argument without a shell, so spaces and quotes in it need no escaping.
    process->start(launcher, {path});
    if (process->waitForStarted()) return true;
    // A process that failed to start does not emit finished, so the handler would not clean it up.
    delete process;
    return false;
}

// The caller owns the result, whose dialogs take the given window as their parent.
std::unique_ptr<Prompts> QtPrompts::Over(QWidget* window) { return std::make_unique<QtPrompts>(window); }

}  // namespace vx
