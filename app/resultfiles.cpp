/*
 * Moves the shown result between the shared ShownResult and the disk or the printer. Save() and
 * Open() put the file's name and folder into it only once the file has been written or read, and
 * the printed name and the suggested PDF file are built from those later. SamplesBeside() is a
 * step apart from Open(): it hands the records back and stores nothing. Failed reads, writes and
 * prints are reported through Prompts before the method returns.
 */
#include "app/resultfiles.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPrinter>
#include <utility>

#include "app/messages.h"
#include "app/prompts.h"
#include "files/print.h"
#include "files/samplesfile.h"
#include "files/save.h"
#include "platform/settingsstore.h"

namespace vx {

namespace {
// The std::string texts here are UTF-8, as toStdString() makes them, so Chinese names survive the
// way there and back.
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

ResultFiles::ResultFiles(ShownResult& shown, Prompts& prompts,
                         std::function<void(const std::string&)> showCaption)
    : shown_(shown), prompts_(prompts), showCaption_(std::move(showCaption)) {}

SaveResult ResultFiles::Save() {
    const SaveChoice choice = prompts_.SaveFileName();
    if (choice.path.isEmpty()) return SaveResult::Cancelled;
    // The completed path, not the typed one, goes to the writer, the caption and the samples path,
    // so that they agree on one file.
    const QString path = Q(NameWithChosenExtension(choice.path.toStdString(), choice.type));
    BodFile file;
    file.points = shown_.result.plottedPoints;
    file.conditions = shown_.conditions;
    file.ampId = shown_.ampIdCode;
    std::string error;
    // The chosen type is not passed on: the writer has only the path to tell the format from.
    switch (SaveResultAs(path.toStdString(), file, error)) {
    case SaveOutcome::Refused:
        prompts_.Warning(WarningTitle(), ExtensionWarning());
        return SaveResult::Refused;
    case SaveOutcome::Failed:
        prompts_.Error(CannotCreateFile(path, error));
        return SaveResult::Failed;
    case SaveOutcome::Saved:
        break;
    }
    // Reached only when the file was written: a cancelled, refused or failed save leaves the name,
    // the folder and the unsaved mark as they were.
    shown_.fileName = NameFromPath(path.toStdString());
    shown_.folder = QFileInfo(path).absolutePath().toStdString();
    showCaption_(kCaptionPrefix + shown_.fileName);
    shown_.unsaved = false;
    // The samples go beside a Bode diagram file only; the result stands saved without them.
    if (FormatForPath(path.toStdString()) == SaveFormat::Bod && !shown_.samples.empty()) {
        const std::string samplesPath = SamplesPathFor(path.toStdString());
        if (!WriteSamplesFile(samplesPath, shown_.samples, error))
            prompts_.Error(CannotCreateFile(Q(samplesPath), error));
    }
    return SaveResult::Saved;
}

bool ResultFiles::Open(const QString& path, BodFile& content, AcceptedFields& accepted) {
    const std::string file = path.toStdString();
    // Checked before anything is read, so a wrong extension leaves `content` and `accepted`
    // untouched.
    if (FormatForPath(file) != SaveFormat::Bod) {
        prompts_.Warning(WarningTitle(), ExtensionWarning());
        return false;
    }
    std::time_t mtime = 0;
    std::string error;
    if (ReadBodFile(file, content, mtime, error) != ReadError::None) {
        prompts_.Error(CannotOpenFile(path));
        return false;
    }
    // The shown result changes only below the last early return; moving any of these lines up
    // would mix two results when a file cannot be read.
    shown_.fileTimestamp = TwoSecondStamp(mtime);
    accepted = ApplyFileConditions(content, shown_.conditions, shown_.fileConditions, shown_.ampIdCode);
    shown_.fileName = NameFromPath(file);
    shown_.folder = QFileInfo(path).absolutePath().toStdString();
    // The fromFile and unsaved marks and the samples are not set here, and PrintedFileName() and
    // Print() go by those marks until the caller changes them.
    shown_.result.plottedPoints = content.points;
    return true;
}

std::vector<AcquisitionBuffer> ResultFiles::SamplesBeside(const std::string& bodPath, const BodFile& file) {
    std::vector<AcquisitionBuffer> records;
    std::string error;
    // No samples file is an ordinary case and passes silently; only one that is there but not
    // usable brings a warning.
    switch (ReadSamplesBeside(bodPath, file, records, error)) {
    case SamplesBeside::None:
    case SamplesBeside::Taken:
        break;
    case SamplesBeside::Unreadable:
        prompts_.Warning(WarningTitle(), SamplesUnreadable(error));
        break;
    case SamplesBeside::Different:
        prompts_.Warning(WarningTitle(), SamplesOfAnotherResult(Q(SamplesPathFor(bodPath))));
        break;
    }
    return records;
}

std::string ResultFiles::PrintedFileName() const {
    // A result of an analysis that has not been saved yet goes by the name the caption shows.
    if (!shown_.fromFile && shown_.unsaved) return kNewResultName;
    return shown_.fileName;
}

QString ResultFiles::SuggestedPdfFile() const {
    // completeBaseName() drops the last extension only: "run.2.bod" gives "run.2.pdf".
    const QString name = QFileInfo(Q(PrintedFileName())).completeBaseName() + QStringLiteral(".pdf");
    // A remembered folder that has since been removed fails isDir(), and the next one is tried.
    for (const std::string& folder : {shown_.folder, WindowMemory().PrintFolder()})
        if (!folder.empty() && QFileInfo(Q(folder)).isDir()) return QDir(Q(folder)).filePath(name);
    return QDir::home().filePath(name);
}

void ResultFiles::Print(const QImage& chart, const ExcitationConditions& settings) {
    QPrinter printer(QPrinter::HighResolution);
    PreparePrinter(printer);
    // Has to come before SetUpPrinter(), whose dialog is given this printer with the suggestion in
    // it.
    SuggestPdfFile(printer, SuggestedPdfFile());
    if (!prompts_.SetUpPrinter(printer)) return;
    // A result from a file prints the file's own conditions and time; any other prints `settings`
    // and the moment of printing.
    const ExcitationConditions c = shown_.fromFile ? shown_.fileConditions : settings;
    const QDateTime when =
        shown_.fromFile ? QDateTime::fromSecsSinceEpoch(shown_.fileTimestamp) : QDateTime::currentDateTime();
    const PrintPage page = ComposePrintPage(when, Q(PrintedFileName()), chart, c, shown_.ampIdCode);
    std::string error;
    switch (PrintOnePage(printer, page, error)) {
    case PrintOutcome::Printed:
        // Kept quietly: a folder not kept costs only the next dialog's start.
        if (!printer.outputFileName().isEmpty())
            (void)WindowMemory().KeepPrintFolder(
                QFileInfo(printer.outputFileName()).absolutePath().toStdString(), error);
        break;
    case PrintOutcome::PrinterUnusable:
        prompts_.Error(PrinterUnusable());
        break;
    case PrintOutcome::FileNotWritten:
        prompts_.Error(CannotCreateFile(printer.outputFileName(), error));
        break;
    }
}

// Asks nothing when nothing is unsaved. Yes runs Save() with its own dialogs, so one call can put
// up several boxes in turn.
bool ResultFiles::MayClose() {
    if (!shown_.unsaved) return true;
    switch (prompts_.AskYesNoCancel(CloseQuestion())) {
    case CloseAnswer::Cancel:
        return false;
    case CloseAnswer::Yes:
        return Save() != SaveResult::Failed;
    case CloseAnswer::No:
        break;
    }
    return true;
}

}  // namespace vx
