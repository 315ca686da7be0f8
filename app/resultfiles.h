#pragma once
// The shown result's files: a Bode diagram file opened, the result saved with its samples beside
// it, the printed page, and the save that closing the window asks for. Every question and
// message goes through Prompts.
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "analysis/conditions.h"
#include "analysis/response.h"
#include "app/shownresult.h"
#include "files/bodfile.h"

class QImage;

namespace vx {

class Prompts;

enum class SaveResult { Saved, Cancelled, Refused, Failed };

class ResultFiles {
public:
    // `showCaption` puts the saved file's name in the window's caption. `shown` and `prompts`
    // outlive these files.
    ResultFiles(ShownResult& shown, Prompts& prompts, std::function<void(const std::string&)> showCaption);

    // Asks for a name and saves the result there; the samples go beside a Bode diagram file.
    SaveResult Save();
    // The file at `path` read: its name, folder, time, conditions and points taken into the
    // shown result, and which of its conditions were in range. False, after telling the
    // operator, when it cannot be opened; the shown result is then left as it was.
    bool Open(const QString& path, BodFile& content, AcceptedFields& accepted);
    // The acquisitions in the samples file beside an opened Bode diagram file when they are its
    // result's; none otherwise, and the operator is told when the file is there but not taken.
    std::vector<AcquisitionBuffer> SamplesBeside(const std::string& bodPath, const BodFile& file);
    // The name the printed page carries.
    std::string PrintedFileName() const;
    // Asks for a printer and prints `chart` with the conditions: a file's own, else `settings`.
    void Print(const QImage& chart, const ExcitationConditions& settings);
    // Whether the window may close: an unsaved result is offered for saving first, and a
    // cancel or a failed save keeps the window open.
    bool MayClose();

private:
    // The print dialog's PDF file: the printed name as .pdf, in the result's folder, else where
    // the last PDF went, else the home folder.
    QString SuggestedPdfFile() const;

    ShownResult& shown_;
    Prompts& prompts_;
    std::function<void(const std::string&)> showCaption_;
};

}  // namespace vx
