/*
 * Lists the stored analyses in a table and runs the operator's actions on the selected rows.
 * Filter changes, new results, saved notes and deletions lead to refresh(), which reads the filter
 * controls, queries the store and rebuilds the rows. Each row carries its entry's id in the time
 * cell, and the actions work from those ids, reading whole entries through entries() where they
 * need them. The store is opened at the first need by store() and then kept as long as the dialog
 * lives.
 */
#include "app/historybrowser.h"

#include <QDateEdit>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/mainwindow.h"
#include "app/messages.h"
#include "app/prompts.h"
#include "app/workbenchwindow.h"
#include "files/historyrecorder.h"

namespace vx {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The dates' "any" value: the filter's first day, shown as the special text.
const QDate kAnyDate(2000, 1, 1);

// The header labels in buildControls() and the cell texts in refresh() are written by position, so
// both must follow this order. ColumnCount stays last, which makes it the number of columns.
enum Column { TimeColumn, StationColumn, CodeColumn, ResonanceColumn, NoteColumn, ColumnCount };

}  // namespace

// The dialog is a child of the main window, which therefore deletes it. Its own prompts are made
// over this window, so that boxes do not appear behind it.
HistoryBrowser::HistoryBrowser(MainWindow& main)
    : QDialog(&main), main_(main), prompts_(main.prompts().Over(this)) {
    setWindowTitle(tr("分析历史 - Vexolan"));
    setObjectName(QStringLiteral("historyBrowser"));
    buildControls();
    // A new analysis shows up as soon as it is kept.
    connect(&main_, &MainWindow::resultChanged, this, &HistoryBrowser::refresh);
    // The first fill needs every control in place, since refresh() reads the filters and writes to
    // the table, the status line and the buttons.
    refresh();
}

// Defined here because the header only declares Prompts, and unique_ptr needs the complete type to
// delete it.
HistoryBrowser::~HistoryBrowser() = default;

// Creates and lays out the controls. The filters are connected only after their starting values
// are set and the table exists, so that no refresh() runs on a half-built dialog.
void HistoryBrowser::buildControls() {
    auto* layout = new QVBoxLayout(this);
    auto* filters = new QHBoxLayout;
    stationFilter_ = new QSpinBox;
    // 0 stands for any station: a spin box shows its special text at the minimum, and filter()
    // sets no station for that value.
    stationFilter_->setRange(0, 31);
    stationFilter_->setSpecialValueText(tr("全部"));
    stationFilter_->setMinimumWidth(70);
    codeFilter_ = new QLineEdit;
    codeFilter_->setPlaceholderText(tr("全部"));
    codeFilter_->setMaximumWidth(90);
    // Creates a date field and stores it in the member passed by reference. The minimum date
    // doubles as "any": the field shows the special text there, and filter() sets no bound for it.
    auto dateFilter = [](QDateEdit*& edit) {
        edit = new QDateEdit;
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setMinimumDate(kAnyDate);
        edit->setSpecialValueText(tr("不限"));
        edit->setDate(kAnyDate);
    };
    dateFilter(sinceFilter_);
    dateFilter(untilFilter_);
    filters->addWidget(new QLabel(tr("站号")));
    filters->addWidget(stationFilter_);
    filters->addWidget(new QLabel(tr("放大器代码")));
    filters->addWidget(codeFilter_);
    filters->addWidget(new QLabel(tr("从")));
    filters->addWidget(sinceFilter_);
    filters->addWidget(new QLabel(tr("到")));
    filters->addWidget(untilFilter_);
    filters->addStretch();
    layout->addLayout(filters);

    table_ = new QTableWidget(0, ColumnCount);
    table_->setHorizontalHeaderLabels(
        {tr("时间"), tr("站号"), tr("放大器代码"), tr("共振频率 (Hz)"), tr("备注")});
    // Whole rows must be selected, since selectedRows() in selectedIds() reports only rows
    // selected in all their columns.
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table_, 1);
    status_ = new QLabel;
    layout->addWidget(status_);

    auto* buttons = new QHBoxLayout;
    openButton_ = new QPushButton(tr("打开(&O)"));
    addButton_ = new QPushButton(tr("加入工作台(&A)"));
    referenceButton_ = new QPushButton(tr("设为基准(&R)"));
    exportButton_ = new QPushButton(tr("导出(&E)..."));
    noteButton_ = new QPushButton(tr("备注(&N)..."));
    deleteButton_ = new QPushButton(tr("删除(&D)"));
    auto* closeButton = new QPushButton(tr("关闭"));
    for (QPushButton* b :
         {openButton_, addButton_, referenceButton_, exportButton_, noteButton_, deleteButton_})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);
    resize(760, 460);

    connect(stationFilter_, &QSpinBox::valueChanged, this, &HistoryBrowser::refresh);
    // editingFinished comes on Enter or when the field loses the focus, so a code is not judged
    // and refused while it is still being typed.
    connect(codeFilter_, &QLineEdit::editingFinished, this, &HistoryBrowser::refresh);
    connect(sinceFilter_, &QDateEdit::dateChanged, this, &HistoryBrowser::refresh);
    connect(untilFilter_, &QDateEdit::dateChanged, this, &HistoryBrowser::refresh);
    connect(table_, &QTableWidget::itemSelectionChanged, this, &HistoryBrowser::updateButtons);
    // The signal's row and column are dropped; openSelected() works from the selection, as it does
    // for the button.
    connect(table_, &QTableWidget::cellDoubleClicked, this, &HistoryBrowser::openSelected);
    connect(openButton_, &QPushButton::clicked, this, &HistoryBrowser::openSelected);
    connect(addButton_, &QPushButton::clicked, this, &HistoryBrowser::addSelectedToWorkbench);
    connect(referenceButton_, &QPushButton::clicked, this, &HistoryBrowser::takeSelectedAsReference);
    connect(exportButton_, &QPushButton::clicked, this, &HistoryBrowser::exportSelected);
    connect(noteButton_, &QPushButton::clicked, this, &HistoryBrowser::editNote);
    connect(deleteButton_, &QPushButton::clicked, this, &HistoryBrowser::deleteSelected);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
    const std::pair<QObject*, const char*> names[] = {
        {stationFilter_, "stationFilter"}, {codeFilter_, "codeFilter"}, {sinceFilter_, "sinceFilter"},
        {untilFilter_, "untilFilter"},     {table_, "historyTable"},    {status_, "historyStatus"},
        {openButton_, "openButton"},       {addButton_, "addButton"},   {referenceButton_, "referenceButton"},
        {exportButton_, "exportButton"},   {noteButton_, "noteButton"}, {deleteButton_, "deleteButton"}};
    for (const auto& [object, name] : names) object->setObjectName(QLatin1String(name));
}

// Returns the store, trying to open it when that has not succeeded yet. A failed try leaves store_
// null and the next call tries again, so a history begun while the dialog is open is found at the
// next refresh(). An empty error is taken as no history yet, any other as one that cannot be read.
HistoryStore* HistoryBrowser::store() {
    if (store_) return store_.get();
    std::string error, notice;
    store_ = HistoryStore::OpenExisting(main_.historyPath(), error, notice);
    if (!notice.empty()) prompts_->Warning(WarningTitle(), Q(notice));
    if (!store_)
        status_->setText(error.empty() ? tr("还没有分析历史。") : tr("分析历史无法读取：%1").arg(Q(error)));
    return store_.get();
}

// Sets only the fields whose control is off its "any" value, so an untouched dialog lists
// everything. After nullopt refresh() leaves the table empty under the message written here.
std::optional<HistoryFilter> HistoryBrowser::filter() {
    HistoryFilter f;
    if (stationFilter_->value() > 0) f.station = stationFilter_->value();
    const QString code = codeFilter_->text().trimmed();
    if (!code.isEmpty()) {
        bool ok = false;
        // The prefix chooses the base and is cut off first: "0x00A1" and "161" both give 161. For
        // "0x" alone or a letter in a decimal number toUInt() leaves ok false.
        const uint value = code.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                               ? code.mid(2).toUInt(&ok, 16)
                               : code.toUInt(&ok, 10);
        // The range must be checked before the cast to 16 bits, which would turn 65537 into 1.
        if (!ok || value > 0xFFFF) {
            status_->setText(tr("放大器代码应为 0 至 65535 的数（或 0x 开头的十六进制数）。"));
            return std::nullopt;
        }
        f.amplifierCode = static_cast<std::uint16_t>(value);
    }
    // Whole local days: from the first second of one to the last of the other.
    if (sinceFilter_->date() != kAnyDate)
        f.sinceUtc = QDateTime(sinceFilter_->date(), QTime(0, 0)).toSecsSinceEpoch();
    // The last second of the chosen day is local midnight of the next day less one: choosing the
    // 5th gives 23:59:59 on the 5th. Adding a day to the date, not 86400 seconds, keeps this right
    // when the clocks change.
    if (untilFilter_->date() != kAnyDate)
        f.untilUtc = QDateTime(untilFilter_->date().addDays(1), QTime(0, 0)).toSecsSinceEpoch() - 1;
    return f;
}

// Empties the table and fills it from the store. After a refused filter, a missing store or a
// failed query the table stays empty and the status line keeps the reason. It is connected to the
// main window's resultChanged, so it also runs while the closed dialog is only hidden.
void HistoryBrowser::refresh() {
    // What was selected stays selected where it is still listed.
    const std::vector<std::int64_t> selected = selectedIds();
    table_->setRowCount(0);
    // Cleared before filter() and store() run, because both may write here why nothing is listed.
    status_->clear();
    const std::optional<HistoryFilter> f = filter();
    // With a refused filter the store is not asked at all, so its message cannot replace the one
    // about the code.
    HistoryStore* history = f ? store() : nullptr;
    if (history) {
        std::string error;
        const auto list = history->List(*f, error);
        if (!list) {
            status_->setText(tr("分析历史无法读取：%1").arg(Q(error)));
        } else {
            table_->setRowCount(static_cast<int>(list->size()));
            for (int row = 0; row < static_cast<int>(list->size()); ++row) {
                const HistorySummary& s = (*list)[static_cast<std::size_t>(row)];
                // One text for each column, in the order of Column. The code 161 shows as 0x00A1:
                // padded to four digits, with the prefix added outside toUpper() so that its x
                // stays small. A result without a resonance shows a dash.
                const QString cells[ColumnCount] = {
                    QDateTime::fromSecsSinceEpoch(s.timeUtc).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                    QString::number(s.station),
                    QStringLiteral("0x") +
                        QStringLiteral("%1").arg(s.amplifierCode, 4, 16, QLatin1Char('0')).toUpper(),
                    s.resonanceHz ? QString::number(*s.resonanceHz, 'f', 1) : QStringLiteral("-"), Q(s.note)};
                for (int c = 0; c < ColumnCount; ++c) {
                    auto* item = new QTableWidgetItem(cells[c]);
                    // The id travels in the time cell, so no second list has to be kept in step
                    // with the rows.
                    if (c == TimeColumn) item->setData(Qt::UserRole, static_cast<qlonglong>(s.id));
                    if (c != NoteColumn) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                    table_->setItem(row, c, item);
                }
            }
            table_->resizeColumnsToContents();
            // Rows are matched by id, since a new analysis or another filter may have moved them.
            // Select without Clear adds each row to those already chosen, so that a selection of
            // several survives.
            for (int row = 0; row < table_->rowCount(); ++row) {
                const std::int64_t id = table_->item(row, TimeColumn)->data(Qt::UserRole).toLongLong();
                if (std::find(selected.begin(), selected.end(), id) != selected.end())
                    table_->selectionModel()->select(table_->model()->index(row, 0),
                                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
            status_->setText(list->empty() ? tr("没有符合条件的分析。")
                                           : tr("%n 次分析", nullptr, static_cast<int>(list->size())));
        }
    }
    // Runs on the failing paths too, so that an empty table leaves none of the row actions
    // enabled.
    updateButtons();
}

std::vector<std::int64_t> HistoryBrowser::shownIds() const {
    std::vector<std::int64_t> ids;
    for (int row = 0; row < table_->rowCount(); ++row)
        ids.push_back(table_->item(row, TimeColumn)->data(Qt::UserRole).toLongLong());
    return ids;
}

// selectedRows() promises no order, so the row numbers are sorted first. The ids then come top to
// bottom as shown, which is also the order in which the entries reach the workbench.
std::vector<std::int64_t> HistoryBrowser::selectedIds() const {
    std::vector<int> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    std::vector<std::int64_t> ids;
    for (int row : rows) ids.push_back(table_->item(row, TimeColumn)->data(Qt::UserRole).toLongLong());
    return ids;
}

// Opening, taking as reference, exporting and editing a note need exactly one row; adding and
// deleting take one or more. The slots check again, for a double click reaches openSelected()
// without passing the button.
void HistoryBrowser::updateButtons() {
    const std::size_t selected = selectedIds().size();
    for (QPushButton* one : {openButton_, referenceButton_, exportButton_, noteButton_})
        one->setEnabled(selected == 1);
    addButton_->setEnabled(selected >= 1);
    deleteButton_->setEnabled(selected >= 1);
}

// Reads the entries in the order of the ids. One that cannot be read is reported and left out, so
// the result may be shorter than ids and callers must check its size. A failed read with an empty
// error is reported as an entry no longer in the history.
std::vector<HistoryEntry> HistoryBrowser::entries(const std::vector<std::int64_t>& ids) {
    std::vector<HistoryEntry> found;
    HistoryStore* history = store();
    if (!history) return found;
    for (std::int64_t id : ids) {
        std::string error;
        if (auto e = history->Get(id, error)) {
            found.push_back(std::move(*e));
        } else {
            prompts_->Error(
                tr("分析 %1 无法读取：%2").arg(id).arg(error.empty() ? tr("已不在分析历史中") : Q(error)));
        }
    }
    return found;
}

void HistoryBrowser::openSelected() {
    const std::vector<HistoryEntry> found = entries(selectedIds());
    if (found.size() == 1) main_.openHistoryEntry(found.front());
}

void HistoryBrowser::addSelectedToWorkbench() {
    const std::vector<HistoryEntry> found = entries(selectedIds());
    if (found.empty()) return;
    // showWorkbench() creates the window at its first call, so it must come before workbench() is
    // used.
    main_.showWorkbench();
    main_.workbench()->addHistoryEntries(found);
}

void HistoryBrowser::takeSelectedAsReference() {
    const std::vector<HistoryEntry> found = entries(selectedIds());
    if (found.size() != 1) return;
    main_.showWorkbench();
    main_.workbench()->takeReference(found.front());
}

void HistoryBrowser::exportSelected() {
    const std::vector<HistoryEntry> found = entries(selectedIds());
    if (found.size() != 1) return;
    const QString path = prompts_->ExportFileName(Q(HistoryEntryName(found.front().id)));
    // An empty path ends the export without a message.
    if (path.isEmpty()) return;
    std::string error;
    if (!ExportEntry(found.front(), path.toStdString(), error)) prompts_->Error(Q(error));
}

// Takes the old note from the table cell and hands the new one to the store. Without an answer
// nothing changes, but an empty text is still passed to SetNote().
void HistoryBrowser::editNote() {
    const std::vector<std::int64_t> ids = selectedIds();
    HistoryStore* history = store();
    if (ids.size() != 1 || !history) return;
    const std::vector<std::int64_t> listed = shownIds();
    // The id was just taken from a selected row of this same table, so the search cannot run off
    // the end.
    const int row = static_cast<int>(std::find(listed.begin(), listed.end(), ids.front()) - listed.begin());
    const QString old = table_->item(row, NoteColumn)->text();
    const std::optional<QString> note =
        prompts_->EditText(tr("备注"), tr("分析 %1 的备注：").arg(ids.front()), old);
    if (!note) return;
    std::string error;
    // False with an empty error gets no box; the refresh() below then shows what the store holds.
    if (!history->SetNote(ids.front(), note->toStdString(), error) && !error.empty())
        prompts_->Error(tr("备注无法保存：%1").arg(Q(error)));
    refresh();
}

// The ids are copied before the question is asked, so the entries deleted are those it counted,
// even if a new result rebuilds the table meanwhile.
void HistoryBrowser::deleteSelected() {
    const std::vector<std::int64_t> ids = selectedIds();
    HistoryStore* history = store();
    if (ids.empty() || !history) return;
    const QString question = ids.size() == 1 ? tr("从分析历史中删除这次分析（连同其采样数据）吗？")
                                             : tr("从分析历史中删除这 %n 次分析（连同其采样数据）吗？",
                                                  nullptr, static_cast<int>(ids.size()));
    if (!prompts_->AskYesNo(question)) return;
    for (std::int64_t id : ids) {
        std::string error;
        // The first real error stops the loop. Entries deleted before it stay deleted, and
        // refresh() shows what is left.
        if (!history->Delete(id, error) && !error.empty()) {
            prompts_->Error(tr("分析 %1 无法删除：%2").arg(id).arg(Q(error)));
            break;
        }
    }
    refresh();
}

}  // namespace vx
