/*
 * Builds the tuning workbench beside the main window and keeps its chart, lists and notch controls
 * in step with the main window's result. The curves come from three holders, the optional
 * reference, the optional current result and the added files, which inputs() joins in that fixed
 * order. A change to one of them, to the notch boxes or to the view boxes ends in recompose(),
 * which redraws chart, curve list and peak table from scratch. followMainResult() replaces the
 * current result together with the suggestion and the settings it was measured with, so these
 * belong to the same measurement. The list has no keys of its own: removal and button states work
 * out from the row number which holder an entry belongs to.
 */
#include "app/workbenchwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <ctime>

#include "app/mainwindow.h"
#include "app/messages.h"
#include "app/prompts.h"
#include "app/trendwindow.h"
#include "files/bodfile.h"
#include "files/historyrecorder.h"
#include "files/qualitytable.h"
#include "link/amplink.h"
#include "serial/serialport.h"
#include "workbench/overlayplot.h"

namespace vx {

namespace {
// The size without the window frame; placeBesideMain() adds the frame before it asks for a place.
constexpr QSize kOpeningSize{1060, 680};
// Colours that stay with their curves: the reference and the current result have their own,
// an added file keeps the one it got.
constexpr int kReferencePalette = 0;
// FreePalette() hands out entries from the one after this, so it has to stay the highest reserved
// index.
constexpr int kCurrentPalette = 1;
// PNG in pixels; SVG and PDF in points, about A5 landscape.
constexpr QSize kPngExportSize{1600, 1000};
constexpr QSize kVectorExportSize{800, 500};

// Translated where a curve is named, once the translator is in place.
QString CurrentName() { return QCoreApplication::translate("vx", "当前结果"); }
QString ReferenceName() { return QCoreApplication::translate("vx", "基准（调整前）"); }

// Fixed notation without exponent and with a point in every locale: 1234.56 with one decimal gives
// "1234.6".
QString Decimal(double v, int decimals) { return QString::number(v, 'f', decimals); }

QPixmap Swatch(const OverlayColor& c) {
    QPixmap p(14, 14);
    p.fill(QColor(c.red, c.green, c.blue));
    return p;
}

// Copies the points: a span owns nothing, and the callers take it over results and files that are
// gone when they return.
std::vector<BodePoint> CurveOf(std::span<const BodePoint> points) { return {points.begin(), points.end()}; }

// The accurate response of the samples, with the one acquisition where there is one.
void TakeSamples(const std::vector<AcquisitionBuffer>& samples, OverlayInput& in) {
    // Without samples the input keeps its plain curve and no accurate response, which
    // followMainResult() takes as the sign to fall back to the curve's peaks.
    if (samples.empty()) return;
    // Several acquisitions have no single one to keep, so acquisition stays unset for them, while
    // the accurate response below is computed from them all.
    if (samples.size() == 1) in.acquisition = samples.front();
    in.accurate = ComputeAccurateResponse(samples);
}

// The first palette entry after the current result's that no added file has; once all are
// taken, they repeat in turn.
int FreePalette(const std::vector<OverlayInput>& files) {
    // The lowest free entry wins, so a removed file's colour is given out again: with 2 and 4 in
    // use the next file gets 3.
    for (int p = kCurrentPalette + 1; p < kOverlayPaletteSize; ++p)
        if (std::none_of(files.begin(), files.end(), [p](const OverlayInput& f) { return f.palette == p; }))
            return p;
    // Here the number of files picks the entry, not the colours in use. Were the palette 8 long,
    // files would have the 6 entries 2 to 7: with 6 files present the next gets 2 + 6 % 6 = 2,
    // with 7 it gets 3. The palette must be longer than 2, or the divisor is zero.
    return kCurrentPalette + 1 + static_cast<int>(files.size()) % (kOverlayPaletteSize - kCurrentPalette - 1);
}

// A history entry in the list: its number, time and station.
OverlayInput HistoryInput(const HistoryEntry& entry) {
    // The palette entry is left to the caller, since it depends on whether the entry becomes the
    // reference or an added curve.
    OverlayInput in;
    // Entry 12 of station 3 reads "#12 03-05 14:30 站3", with the stored UTC seconds shown in local
    // time.
    in.name = QCoreApplication::translate("vx", "#%1 %2 站%3")
                  .arg(entry.id)
                  .arg(QDateTime::fromSecsSinceEpoch(entry.timeUtc).toString(QStringLiteral("MM-dd HH:mm")))
                  .arg(entry.station)
                  .toStdString();
    // Held in a local because the span below does not own its points; they are copied before this
    // goes out of scope.
    const BodeResultSet result = ResultOfEntry(entry);
    const std::span<const BodePoint> plotted = PlottedCurve(result);
    in.curve = CurveOf(plotted);
    TakeSamples({entry.samples}, in);
    return in;
}

// A history entry as the reference (before), named as such.
OverlayInput ReferenceInput(const HistoryEntry& entry) {
    OverlayInput in = HistoryInput(entry);
    in.name = QCoreApplication::translate("vx", "基准（调整前） %1")
                  .arg(QString::fromStdString(in.name))
                  .toStdString();
    // Overrides any colour from before, so the reference looks the same whichever entry it is.
    in.palette = kReferencePalette;
    return in;
}

QString WrittenTime(std::time_t t) {
    return QDateTime::fromSecsSinceEpoch(t).toString(QStringLiteral("MM-dd HH:mm"));
}
}  // namespace

// Works wholly in frame rectangles, so the caller adds the frame to the sizes and takes it off
// again. The free columns on each side decide: first whether the main window has to move, then
// which side the workbench takes.
WorkbenchPlace PlaceWorkbench(const QRect& available, const QRect& mainFrame, QSize wanted, QSize minimum) {
    WorkbenchPlace place{{}, mainFrame.topLeft()};
    QRect main = mainFrame;
    // QRect::right() is the last column inside, so these differences are the free columns. On a
    // screen from 0 to 1919 a main window at 100 and 800 wide ends at 899, leaving 1020 on the
    // right and 100 on the left.
    int right = available.right() - main.right(), left = main.left() - available.left();
    // Both sides are too narrow, yet together they may do: a centred main window of 800 on a
    // screen of 1400 leaves 300 on each side, and moving it to an edge makes that 600 on one,
    // enough for a minimum of 500.
    if (right < minimum.width() && left < minimum.width() &&
        available.width() >= main.width() + minimum.width()) {
        // Room for both side by side once the main window stands at the edge it is nearer.
        const bool toLeft = main.center().x() <= available.center().x();
        // The 1 makes up for right() being the last column inside: with 1919 and a width of 800
        // the window starts at 1120 and ends at 1919.
        main.moveLeft(toLeft ? available.left() : available.right() + 1 - main.width());
        place.main = main.topLeft();
        // Measured again after the move; with the old values both side branches below would fail
        // and the workbench would cover the main window.
        right = available.right() - main.right();
        left = main.left() - available.left();
    }
    // The minimum is applied last and so wins over the screen: wanted 680 high, 600 available and
    // a minimum of 640 give 640.
    const QSize size = wanted.boundedTo(available.size()).expandedTo(minimum);
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp does
    // not allow; a window taller than the screen starts at its top. On rows 0 to 1079 a height of
    // 680 may start no lower than 400.
    const int top = std::clamp(main.top(), available.top(),
                               std::max(available.top(), available.bottom() + 1 - size.height()));
    // The right side is taken whenever the minimum fits there, even if the left has more room.
    if (right >= minimum.width()) {
        place.workbench = {main.right() + 1, top, std::min(size.width(), right), size.height()};
    } else if (left >= minimum.width()) {
        // The width is settled first because the left edge is counted back from the main window's.
        const int width = std::min(size.width(), left);
        place.workbench = {main.left() - width, top, width, size.height()};
    } else {
        // At its narrowest, to cover as little of the main window as it can.
        const int x = right >= left ? available.right() + 1 - minimum.width() : available.left();
        // A minimum wider than the screen would put the left edge outside it: on columns 0 to 799
        // a width of 900 gives -100, which becomes 0.
        place.workbench = {std::max(x, available.left()), top, minimum.width(), size.height()};
    }
    return place;
}

// The order matters. The controls must exist before the slots touch them, and their layout before
// placeBesideMain() asks for the minimum size. The two calls at the end fetch the present state,
// since signals sent before the connections are lost. With Qt::Window the widget is a window of
// its own, though the main window still owns and deletes it.
WorkbenchWindow::WorkbenchWindow(MainWindow& main)
    : QWidget(&main, Qt::Window), main_(main), prompts_(main.prompts().Over(this)) {
    setWindowTitle(tr("调谐工作台 - Vexolan"));
    buildControls();
    placeBesideMain();
    connect(&main_, &MainWindow::resultChanged, this, &WorkbenchWindow::followMainResult);
    connect(&main_, &MainWindow::linkIdleChanged, this, &WorkbenchWindow::updateButtons);
    connect(&main_, &MainWindow::writtenSettingsChanged, this, &WorkbenchWindow::showWritten);
    showWritten();
    followMainResult();
}

// Defined here because the header only declares Prompts, and unique_ptr needs the complete type to
// delete it.
WorkbenchWindow::~WorkbenchWindow() = default;

void WorkbenchWindow::placeBesideMain() {
    // Before the first show the frame is unknown: the main window's stands in for it.
    const QSize frame = main_.frameGeometry().size() - main_.size();
    const QScreen* screen = main_.screen();
    // With no screen known, an area just large enough for the opening size stands in.
    const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), kOpeningSize + frame);
    const WorkbenchPlace place =
        PlaceWorkbench(available, main_.frameGeometry(), kOpeningSize + frame, minimumSizeHint() + frame);
    if (place.main != main_.frameGeometry().topLeft()) main_.move(place.main);
    // resize() counts without the frame while move() places the frame's corner, so the frame is
    // taken off the size but not off the position.
    resize(place.workbench.size() - frame);
    move(place.workbench.topLeft());
}

void WorkbenchWindow::buildControls() {
    auto* outer = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    // The stretch gives spare height to this row, so the readout line below keeps its own.
    outer->addLayout(row, 1);
    plot = new OverlayPlot(this);
    plot->setMinimumSize(440, 360);
    row->addWidget(plot, 1);

    auto* panel = new QWidget(this);  // keeps its width whatever its texts
    panel->setFixedWidth(360);
    auto* side = new QVBoxLayout(panel);
    side->setContentsMargins(0, 0, 0, 0);
    row->addWidget(panel);

    auto* curves = new QGroupBox(tr("曲线"), this);
    auto* curvesLayout = new QVBoxLayout(curves);
    entryList = new QListWidget(curves);
    entryList->setMaximumHeight(80);
    curvesLayout->addWidget(entryList);
    auto* curveButtons = new QHBoxLayout;
    addButton = new QPushButton(tr("添加文件(&A)..."), curves);
    keepButton = new QPushButton(tr("设为基准(&B)"), curves);
    removeButton = new QPushButton(tr("移除(&D)"), curves);
    keepButton->setToolTip(tr("把当前结果保留为基准（调整前），以便写入后再测量时比较"));
    for (QPushButton* b : {addButton, keepButton, removeButton}) curveButtons->addWidget(b);
    curvesLayout->addLayout(curveButtons);
    side->addWidget(curves);

    auto* view = new QGroupBox(tr("显示"), this);
    auto* viewLayout = new QVBoxLayout(view);
    auto* viewBoxes = new QHBoxLayout;
    auto* viewButtons = new QHBoxLayout;
    differenceBox = new QCheckBox(tr("差值(&F)"), view);
    differenceBox->setToolTip(tr("每条曲线减去第一条（有基准时为基准）"));
    mainCurvesBox = new QCheckBox(tr("显示主图曲线(&M)"), view);
    mainCurvesBox->setToolTip(tr("在精确响应旁用点线显示主图的曲线"));
    resetButton = new QPushButton(tr("复位视图(&R)"), view);
    exportButton = new QPushButton(tr("导出图表(&E)..."), view);
    viewBoxes->addWidget(differenceBox);
    viewBoxes->addWidget(mainCurvesBox);
    viewButtons->addWidget(resetButton);
    viewButtons->addWidget(exportButton);
    trendButton = new QPushButton(tr("趋势(&T)..."), view);
    trendButton->setObjectName(QStringLiteral("trendButton"));
    trendButton->setToolTip(tr("分析历史中各次分析的共振频率随时间的变化"));
    viewButtons->addWidget(trendButton);
    viewLayout->addLayout(viewBoxes);
    viewLayout->addLayout(viewButtons);
    side->addWidget(view);

    auto* peaks = new QGroupBox(tr("共振点与反共振点"), this);
    auto* peaksLayout = new QVBoxLayout(peaks);
    // recompose() fills the four columns by number, in the order of the labels below.
    peakTable = new QTableWidget(0, 4, peaks);
    peakTable->setHorizontalHeaderLabels({tr("曲线"), tr("种类"), tr("频率[Hz]"), tr("增益[dB]")});
    peakTable->verticalHeader()->hide();
    peakTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    peakTable->setSelectionMode(QAbstractItemView::NoSelection);
    peakTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // After the call for all columns, which would otherwise undo the stretch of the first.
    peakTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    peaksLayout->addWidget(peakTable);
    side->addWidget(peaks, 1);

    auto* notch = new QGroupBox(tr("建议设定与陷波预览"), this);
    auto* notchLayout = new QVBoxLayout(notch);
    writtenLabel = new QLabel(notch);
    writtenLabel->setWordWrap(true);
    notchLayout->addWidget(writtenLabel);
    suggestionLabel = new QLabel(notch);
    suggestionLabel->setWordWrap(true);
    notchLayout->addWidget(suggestionLabel);
    auto* form = new QFormLayout;
    notchChoice = new QComboBox(notch);
    // Their order carries meaning: index 1 is the second filter wherever the index is read, and
    // anything else counts as the first.
    notchChoice->addItems({tr("陷波滤波器１"), tr("陷波滤波器２")});
    frequencySpin = new QSpinBox(notch);
    frequencySpin->setRange(kNotchFrequencyMinHz, kNotchFrequencyMaxHz);
    frequencySpin->setSingleStep(kNotchFrequencyStepHz);
    frequencySpin->setSuffix(QStringLiteral(" Hz"));
    frequencySpin->setValue(kNotchFrequencyMinHz);
    // A typed value counts once it is complete, then goes to the amplifier's step.
    frequencySpin->setKeyboardTracking(false);
    depthSpin = new QSpinBox(notch);
    depthSpin->setRange(0, kNotchDepthMaxDb);
    depthSpin->setSuffix(QStringLiteral(" dB"));
    depthSpin->setKeyboardTracking(false);
    form->addRow(tr("对象"), notchChoice);
    form->addRow(tr("频率"), frequencySpin);
    form->addRow(tr("衰减量"), depthSpin);
    notchLayout->addLayout(form);
    writeButton = new QPushButton(tr("写入伺服放大器(&W)"), notch);
    notchLayout->addWidget(writeButton);
    side->addWidget(notch);

    readoutLabel = new QLabel(this);
    readoutLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Room for one line is reserved, so the layout does not jump when the readout is cleared.
    readoutLabel->setMinimumHeight(readoutLabel->fontMetrics().height() + 4);
    outer->addWidget(readoutLabel);

    // Connected after the starting values are set. setRange() and setValue() above may already
    // send valueChanged, and recompose() would then use controls not yet created.
    connect(addButton, &QPushButton::clicked, this, &WorkbenchWindow::addCurveFiles);
    connect(keepButton, &QPushButton::clicked, this, &WorkbenchWindow::keepAsReference);
    connect(removeButton, &QPushButton::clicked, this, &WorkbenchWindow::removeSelected);
    connect(entryList, &QListWidget::currentRowChanged, this, &WorkbenchWindow::updateButtons);
    connect(differenceBox, &QCheckBox::toggled, this, &WorkbenchWindow::recompose);
    connect(mainCurvesBox, &QCheckBox::toggled, this, &WorkbenchWindow::recompose);
    connect(resetButton, &QPushButton::clicked, plot, &OverlayPlot::resetView);
    connect(exportButton, &QPushButton::clicked, this, &WorkbenchWindow::exportChart);
    connect(trendButton, &QPushButton::clicked, this, &WorkbenchWindow::showTrend);
    connect(writeButton, &QPushButton::clicked, this, &WorkbenchWindow::writeNotch);
    // takeSuggestedNotch() holds back the redraws of the two boxes it sets, so a change of filter
    // redraws once, here, also when it leaves the boxes as they were.
    connect(notchChoice, &QComboBox::currentIndexChanged, this, [this] {
        takeSuggestedNotch();
        recompose();
    });
    connect(frequencySpin, &QSpinBox::valueChanged, this, [this](int hz) {
        // The nested setValue() runs this handler again before it returns, and that inner call
        // does the redraw. It ends there only because NotchFrequencySetting() gives back a value
        // already on a step unchanged.
        const int setting = NotchFrequencySetting(hz);
        if (setting != hz) {
            frequencySpin->setValue(setting);  // comes back here with the step's value
            return;
        }
        if (!editing_) recompose();
    });
    connect(depthSpin, &QSpinBox::valueChanged, this, [this] {
        if (!editing_) recompose();
    });
    connect(plot, &OverlayPlot::readoutChanged, this, &WorkbenchWindow::showReadout);
    connect(plot, &OverlayPlot::readoutCleared, readoutLabel, &QLabel::clear);
}

// Returns copies. Whoever changes this order must change the row arithmetic in updateButtons() and
// removeSelected() and the position in recompose() with it.
std::vector<OverlayInput> WorkbenchWindow::inputs() const {
    std::vector<OverlayInput> in;
    if (reference_) in.push_back(*reference_);
    if (current_) in.push_back(*current_);
    in.insert(in.end(), files_.begin(), files_.end());
    return in;
}

// Reads the boxes as they stand, so an edit shows in the next preview without a stored copy of the
// filter.
std::optional<NotchFilter> WorkbenchWindow::previewNotch() const {
    if (!current_) return std::nullopt;
    return NotchFilter{static_cast<double>(frequencySpin->value()), static_cast<double>(depthSpin->value())};
}

void WorkbenchWindow::followMainResult() {
    // Cleared first, so a main window without a shown result leaves nothing of the last
    // measurement behind. The reference and the added files stay.
    current_.reset();
    suggestion_.reset();
    measuredWith_ = {};
    notchesActed_ = false;
    if (main_.cursorShown()) {
        const ShownResult& shown = main_.shownResult();
        const std::span<const BodePoint> plotted = PlottedCurve(shown.result);
        // The points the cursor reaches.
        const auto count = std::min(plotted.size(),
                                    static_cast<std::size_t>(std::max(shown.result.lastPlottedIndex, 0)) + 1);
        OverlayInput in;
        in.name = CurrentName().toStdString();
        in.palette = kCurrentPalette;
        // The count adds 1 because lastPlottedIndex is itself included: 499 gives 500 points. A
        // negative index counts as 0 and gives one point, and the limit to plotted.size() keeps an
        // empty curve at none.
        in.curve = CurveOf(plotted.first(count));
        TakeSamples(shown.samples, in);
        current_ = std::move(in);
        measuredWith_ = shown.written;
        // Written notches count as part of the measured response only if this condition is 1;
        // replacedNotch() relies on it.
        notchesActed_ = shown.conditions.notch == 1;
        // The accurate response is judged together with the notch settings it was measured with; a
        // plain curve has just its peaks to go by.
        suggestion_ = current_->accurate
                          ? AdviseTuning(*current_->accurate, measuredWith_, notchesActed_).settings
                          : SuggestSettings(FindPeaks(current_->curve));
    }
    // recompose() comes last because it draws the reference and previews the notch that these
    // calls may change.
    takeDefaultReference();
    showSuggestion();
    takeSuggestedNotch();
    recompose();
}

void WorkbenchWindow::takeDefaultReference() {
    const ShownResult& shown = main_.shownResult();
    // A result with history number 0 has no entry to look back from, so the reference stays as it
    // is.
    if (referenceChosen_ || !current_ || shown.historyId == 0) return;
    std::string error, notice;
    // A history that cannot be opened is no reason to disturb the operator: the result is shown
    // with the reference there was.
    const auto history = HistoryStore::OpenExisting(main_.historyPath(), error, notice);
    if (!history) return;
    const auto previous = history->Previous(shown.historyId, error);
    const auto entry = previous ? history->Get(*previous, error) : std::nullopt;
    if (!entry) return;  // the station's first analysis keeps whatever reference there was
    // referenceChosen_ stays false, so the next result may replace this reference again.
    reference_ = ReferenceInput(*entry);
}

void WorkbenchWindow::addHistoryEntries(const std::vector<HistoryEntry>& entries) {
    for (const HistoryEntry& entry : entries) {
        OverlayInput in = HistoryInput(entry);
        // Looked up anew for each entry after the one before was added, so entries added together
        // get different colours while free ones last.
        in.palette = FreePalette(files_);
        files_.push_back(std::move(in));
    }
    if (!entries.empty()) recompose();
}

void WorkbenchWindow::takeReference(const HistoryEntry& entry) {
    reference_ = ReferenceInput(entry);
    // Keeps takeDefaultReference() from replacing it when the next result arrives; removing the
    // reference lifts this.
    referenceChosen_ = true;
    recompose();
}

void WorkbenchWindow::showSuggestion() {
    if (!suggestion_) {
        suggestionLabel->setText(tr("没有当前结果：请先分析或打开文件。"));
        return;
    }
    // Without a suggestion the text tells apart a notch already set during the measurement and no
    // notch at all. The index counts from 0, so 0 is the first filter.
    auto notch = [this](const std::optional<NotchSuggestion>& n, int index) {
        if (n) return tr("%1 Hz，%2 dB").arg(n->frequencyHz).arg(n->depthDb);
        return NotchActs(measuredWith_.notches[static_cast<std::size_t>(index)]) ? tr("使用中") : tr("无");
    };
    const QString anti = suggestion_->antiResonance0Hz
                             ? QStringLiteral("%1 Hz").arg(Decimal(*suggestion_->antiResonance0Hz, 1))
                             : tr("无");
    suggestionLabel->setText(tr("建议：陷波滤波器１ %1；陷波滤波器２ %2；反共振频率０ %3")
                                 .arg(notch(suggestion_->notch1, 0), notch(suggestion_->notch2, 1), anti));
}

void WorkbenchWindow::showWritten() {
    const WrittenRecord record = main_.writtenToAmplifier();
    const WrittenSettings& s = record.settings;
    // Each setting with what of it was written, at the time of its latest write.
    QStringList parts;
    // A frequency of 850 Hz written at 10:00 and a depth of 20 dB written at 10:05 share one entry
    // with the time 10:05.
    const auto add = [&](const QString& name,
                         std::initializer_list<std::pair<WrittenParameter, QString>> values) {
        QStringList shown;
        std::time_t last = 0;
        for (const auto& [parameter, text] : values) {
            const std::time_t t = record.times[static_cast<std::size_t>(parameter)];
            // Time 0 marks a parameter with no write on record; its value in the settings is left
            // out.
            if (t == 0) continue;
            shown << text;
            last = std::max(last, t);
        }
        if (!shown.isEmpty()) parts << tr("%1 %2（%3）").arg(name, shown.join(tr("，")), WrittenTime(last));
    };
    // arg() drops trailing zeros of a double: 850.0 reads "850 Hz" and 12.5 reads "12.5 Hz".
    const auto hz = [](double v) { return QStringLiteral("%1 Hz").arg(v); };
    const auto db = [](double v) { return QStringLiteral("%1 dB").arg(v); };
    add(tr("陷波滤波器１"), {{WrittenParameter::Notch1Freq, hz(s.notches[0].frequencyHz)},
                             {WrittenParameter::Notch1Depth, db(s.notches[0].depthDb)}});
    add(tr("陷波滤波器２"), {{WrittenParameter::Notch2Freq, hz(s.notches[1].frequencyHz)},
                             {WrittenParameter::Notch2Depth, db(s.notches[1].depthDb)}});
    add(tr("反共振频率０"), {{WrittenParameter::AntiRes0, hz(s.antiResonanceHz[0])}});
    add(tr("反共振频率１"), {{WrittenParameter::AntiRes1, hz(s.antiResonanceHz[1])}});
    add(tr("反共振频率２"), {{WrittenParameter::AntiRes2, hz(s.antiResonanceHz[2])}});
    add(tr("反共振频率３"), {{WrittenParameter::AntiRes3, hz(s.antiResonanceHz[3])}});
    writtenLabel->setText(tr("已写入：%1").arg(parts.isEmpty() ? tr("无") : parts.join(tr("；"))));
    writtenLabel->setToolTip(tr("写入到 %1（%2）站号 %3 的设定")
                                 .arg(QString::fromStdString(main_.serialPort().portName),
                                      QString::fromStdString(main_.portDevice()))
                                 .arg(main_.link().Settings().stationNumber, 2, 10, QLatin1Char('0')));
}

std::optional<NotchFilter> WorkbenchWindow::replacedNotch() const {
    const NotchFilter& written = measuredWith_.notches[notchChoice->currentIndex() == 1 ? 1 : 0];
    // Both must hold: a notch that did not act in the measurement is not in the curve, so the
    // preview has nothing to take out for it.
    if (!notchesActed_ || !NotchActs(written)) return std::nullopt;
    return written;
}

void WorkbenchWindow::takeSuggestedNotch() {
    // The boxes keep their values without a result, as they do below when the chosen filter has
    // neither a suggestion nor a written setting.
    if (!suggestion_) return;
    const std::size_t chosen = notchChoice->currentIndex() == 1 ? 1 : 0;
    const std::optional<NotchSuggestion>& n = chosen == 1 ? suggestion_->notch2 : suggestion_->notch1;
    // A notch in use without a new suggestion starts from its written setting.
    const NotchFilter& written = measuredWith_.notches[chosen];
    if (!n && !NotchActs(written)) return;
    // Each setValue() may send valueChanged at once. Without the flag the first would redraw with
    // the new frequency and the old depth; the caller redraws when both are set.
    editing_ = true;
    // Rounded to the nearest whole number, 849.6 to 850; the box's own handler then brings it to
    // the amplifier's step.
    frequencySpin->setValue(n ? n->frequencyHz : static_cast<int>(std::lround(written.frequencyHz)));
    depthSpin->setValue(n ? n->depthDb : static_cast<int>(std::lround(written.depthDb)));
    editing_ = false;
}

void WorkbenchWindow::recompose() {
    const std::vector<OverlayInput> in = inputs();
    OverlayOptions options;
    options.difference = differenceBox->isChecked();
    options.curvesBesideAccurate = mainCurvesBox->isChecked();
    Overlay overlay = ComposeOverlay(in, options);
    // The preview is the current result's, wherever the reference puts it in the order. The
    // setting in use again would change nothing: no preview of it.
    const std::optional<NotchFilter> notch = previewNotch();
    const std::optional<NotchFilter> replaced = replacedNotch();
    // Exact comparison will do, because the boxes hold whole numbers. A written 12.5 is rounded to
    // 13 in the box and so still counts as a change.
    const bool unchanged = notch && replaced && notch->frequencyHz == replaced->frequencyHz &&
                           notch->depthDb == replaced->depthDb;
    if (notch && !unchanged) {
        // Composed alone below, the current result is input 0, so its traces must be renumbered to
        // its place in inputs().
        const int position = reference_ ? 1 : 0;
        OverlayOptions preview;
        preview.previewNotches = {*notch};
        if (replaced) preview.previewReplaces = {*replaced};
        // Dereferencing current_ is allowed here because previewNotch() returns a filter only when
        // there is one.
        Overlay own = ComposeOverlay(std::span<const OverlayInput>(&*current_, 1), preview);
        for (OverlayTrace& t : own.traces) {
            // The other traces of this second composition are in the overlay already and would
            // appear twice.
            if (t.kind != TraceKind::NotchPreview) continue;
            t.source = position;
            t.color = PaletteColor(kCurrentPalette);
            overlay.traces.push_back(std::move(t));
        }
    }
    // An edit keeps the zoom; the first curves are shown whole.
    plot->setOverlay(overlay, !plot->overlay().traces.empty() && !overlay.traces.empty());

    // Read before clear(), which drops the selection. It is restored by number, not by name: after
    // row 1 of three is removed, the former row 2 is selected. A row past the new end leaves
    // nothing selected.
    const int selected = entryList->currentRow();
    entryList->clear();
    for (std::size_t i = 0; i < in.size(); ++i)
        entryList->addItem(new QListWidgetItem(QIcon(Swatch(PaletteColor(in[i].palette))),
                                               QString::fromStdString(in[i].name)));
    if (selected >= 0 && selected < entryList->count()) entryList->setCurrentRow(selected);

    peakTable->setRowCount(0);
    for (const OverlayTrace& t : overlay.traces) {
        // What is shown solid; a main chart's curve beside an accurate response is not.
        if ((t.kind != TraceKind::Result && t.kind != TraceKind::Accurate) || t.line != TraceLine::Solid)
            continue;
        auto add = [&](const CurvePeak& p, const QString& kind) {
            // Taken before the insertion, the count is the index of the new last row.
            const int r = peakTable->rowCount();
            peakTable->insertRow(r);
            auto* name = new QTableWidgetItem(QIcon(Swatch(t.color)), QString::fromStdString(t.name));
            peakTable->setItem(r, 0, name);
            peakTable->setItem(r, 1, new QTableWidgetItem(kind));
            peakTable->setItem(r, 2, new QTableWidgetItem(Decimal(p.frequencyHz, 1)));
            peakTable->setItem(r, 3, new QTableWidgetItem(Decimal(p.gainDb, 1)));
        };
        for (const CurvePeak& p : t.peaks.resonances) add(p, tr("共振"));
        for (const CurvePeak& p : t.peaks.antiResonances) add(p, tr("反共振"));
    }
    // Needed even when the selected row stays the same, since the number of entries or the current
    // result may have changed.
    updateButtons();
}

void WorkbenchWindow::updateButtons() {
    const int row = entryList->currentRow();
    // The current result is row 1 after a reference and row 0 without one; it cannot be removed
    // because it follows the main window.
    const bool currentSelected = current_ && row == (reference_ ? 1 : 0);
    keepButton->setEnabled(current_.has_value());
    removeButton->setEnabled(row >= 0 && !currentSelected);
    exportButton->setEnabled(entryList->count() > 0);
    for (QWidget* w : {static_cast<QWidget*>(notchChoice), static_cast<QWidget*>(frequencySpin),
                       static_cast<QWidget*>(depthSpin)})
        w->setEnabled(current_.has_value());
    // The filter can be tried out while the link is busy, but writing has to wait until it is
    // idle.
    writeButton->setEnabled(current_.has_value() && main_.linkIdle());
}

void WorkbenchWindow::keepAsReference() {
    if (!current_) return;
    // A copy, so it outlives the next measurement, which replaces current_. Until then both
    // entries show the same curve.
    reference_ = *current_;
    reference_->name = ReferenceName().toStdString();
    reference_->palette = kReferencePalette;
    referenceChosen_ = true;
    recompose();
}

void WorkbenchWindow::addCurveFiles() {
    const QStringList paths = prompts_->CurveFileNames();
    for (const QString& path : paths) {
        OverlayInput in;
        // A file that fails has been reported already; what it left in the input is dropped and
        // the remaining files are still read.
        if (!readCurveFile(path, in)) continue;
        in.palette = FreePalette(files_);
        files_.push_back(std::move(in));
    }
    if (!paths.isEmpty()) recompose();
}

bool WorkbenchWindow::readCurveFile(const QString& path, OverlayInput& in) {
    const std::string file = path.toStdString();
    in.name = NameFromPath(file);
    std::string error;
    // The search covers the whole path: "run.v2/data" gives "v2/data", which matches no known
    // extension and ends in the warning.
    const std::size_t dot = file.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : file.substr(dot + 1);
    if (FormatForPath(file) == SaveFormat::Bod) {
        BodFile content;
        std::time_t mtime = 0;
        if (ReadBodFile(file, content, mtime, error) != ReadError::None) {
            prompts_->Error(CannotOpenFile(path));
            return false;
        }
        // Only the points that are plotted are taken, as for a result from the main window or the
        // history.
        in.curve = CurveOf(std::span<const BodePoint>(
            content.points.data(), static_cast<std::size_t>(PlottedCount(content.points))));
        TakeSamples(main_.samplesBeside(file, content), in);
        return true;
    }
    if (extension == "csv" || extension == "CSV") {
        QualityTable table;
        if (!ReadQualityTable(file, table, error)) {
            prompts_->Error(CannotOpenFile(path) + QLatin1Char('\n') + QString::fromStdString(error));
            return false;
        }
        // Both lists grow together, so the coherence at an index belongs to the curve point at the
        // same index.
        for (const QualityPoint& p : table) {
            in.curve.push_back(BodePoint{p.frequency, p.gain, p.phase});
            in.coherence.push_back(p.coherence);
        }
        return true;
    }
    prompts_->Warning(WarningTitle(), CurveExtensionWarning());
    return false;
}

void WorkbenchWindow::removeSelected() {
    int row = entryList->currentRow();
    if (row < 0) return;
    // Each present holder uses up one row; an absent one is skipped without counting, as && stops
    // before the decrement. With a reference, a current result and files, row 3 becomes 2, then 1,
    // and so names the second file.
    if (reference_ && row-- == 0) {
        reference_.reset();
        referenceChosen_ = false;  // the next result brings its station's previous analysis
    } else if (current_ && row-- == 0) {
        return;  // it follows the main window
    } else if (row >= 0 && row < static_cast<int>(files_.size())) {
        files_.erase(files_.begin() + row);
    }
    recompose();
}

void WorkbenchWindow::exportChart() {
    const QString path = prompts_->ChartFileName();
    // No name chosen, so nothing is drawn or reported.
    if (path.isEmpty()) return;
    const std::string file = path.toStdString();
    const QSize size = ChartFormatForPath(file) == ChartFormat::Png ? kPngExportSize : kVectorExportSize;
    std::string error;
    switch (plot->exportChart(file, size.width(), size.height(), error)) {
    case ExportOutcome::Written:
        break;
    case ExportOutcome::Refused:
        prompts_->Warning(WarningTitle(), ChartExtensionWarning());
        break;
    case ExportOutcome::Failed:
        prompts_->Error(CannotCreateFile(path, error));
        break;
    }
}

void WorkbenchWindow::writeNotch() {
    // Serves as the check for a current result; the whole numbers of the boxes are what is sent.
    const std::optional<NotchFilter> notch = previewNotch();
    if (!notch) return;
    const DepthParameter target =
        notchChoice->currentIndex() == 1 ? DepthParameter::Notch2 : DepthParameter::Notch1;
    // The window's linkIdleChanged greys the button and brings it back, also when a box about a
    // failure has already run its own event loop before this returns.
    main_.writeNotch(target, frequencySpin->value(), depthSpin->value());
}

void WorkbenchWindow::showReadout(const PlotReadout& r) {
    // Where the mouse points, then the nearest point of a curve with both its values.
    const QString hz = Decimal(r.frequencyHz, r.frequencyHz < 100 ? 2 : 1);
    const auto& traces = plot->overlay().traces;
    // The index refers to the plot's present traces; one outside them means no curve point to
    // name, so the mouse frequency stands alone.
    if (r.trace < 0 || r.trace >= static_cast<int>(traces.size())) {
        readoutLabel->setText(tr("频率 %1 Hz").arg(hz));
        return;
    }
    const BodePoint& p = r.nearest;
    readoutLabel->setText(tr("频率 %1 Hz　｜　最近的点（%2）：%3 Hz，%4 dB，%5°")
                              .arg(hz, QString::fromStdString(traces[static_cast<std::size_t>(r.trace)].name),
                                   Decimal(p.frequency, p.frequency < 100 ? 2 : 1), Decimal(p.gain, 2),
                                   Decimal(p.phase, 1)));
}

void WorkbenchWindow::showTrend() {
    // The station of the shown analysis or history entry, else the one the settings use.
    const int historyStation = main_.shownResult().historyStation;
    const int station = historyStation > 0 ? historyStation : main_.commSettings().stationNumber;
    // One window serves all calls and, as a child, is deleted with this one; later calls only
    // change its station.
    if (!trend_)
        trend_ = new TrendWindow(main_.historyPath(), station, this);
    else
        trend_->setStation(station);
    // show() does nothing for a window already open behind others, so it is also raised and given
    // the focus.
    trend_->show();
    trend_->raise();
    trend_->activateWindow();
}

}  // namespace vx
