#pragma once
// The history browser: the kept analyses newest first, filtered by station, amplifier code and
// date; one opened as the shown result, one or several added to the workbench or taken as its
// reference, one exported as a Bode diagram file with its samples, its note edited, entries
// deleted after a question. Looking creates no history.
#include <QDialog>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/historystore.h"

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace vx {

class MainWindow;
class Prompts;

class HistoryBrowser : public QDialog {
    Q_OBJECT
public:
    explicit HistoryBrowser(MainWindow& main);
    ~HistoryBrowser() override;

    // The ids of the rows shown, top to bottom.
    std::vector<std::int64_t> shownIds() const;

public slots:
    // Reads the list again with the filters as they stand.
    void refresh();
    void openSelected();
    void addSelectedToWorkbench();
    void takeSelectedAsReference();
    void exportSelected();
    void editNote();
    void deleteSelected();

private:
    void buildControls();
    void updateButtons();
    std::vector<std::int64_t> selectedIds() const;
    // The history, opened at the first look; null when there is none yet or it cannot be read
    // (the status line then says which).
    HistoryStore* store();
    // The entries with these ids, whole; the operator is told of one that cannot be read.
    std::vector<HistoryEntry> entries(const std::vector<std::int64_t>& ids);
    // The filter as the controls set it; none, after telling the operator, when the code is not
    // a number.
    std::optional<HistoryFilter> filter();

    MainWindow& main_;
    std::unique_ptr<Prompts> prompts_;  // over this window
    std::unique_ptr<HistoryStore> store_;
    QSpinBox* stationFilter_;
    QLineEdit* codeFilter_;
    QDateEdit* sinceFilter_;
    QDateEdit* untilFilter_;
    QTableWidget* table_;
    QLabel* status_;
    QPushButton* openButton_;
    QPushButton* addButton_;
    QPushButton* referenceButton_;
    QPushButton* exportButton_;
    QPushButton* noteButton_;
    QPushButton* deleteButton_;
};

}  // namespace vx
