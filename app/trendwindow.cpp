/*
 * Draws one station's trend from the history database, with reload() as the single path to the
 * chart. The spin box and the button are connected to it, and setStation() reaches it directly or
 * by changing the spin box. Each run opens the store anew and sets plot and message together, so a
 * failed read replaces the old chart with an empty one and its reason.
 */
#include "app/trendwindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <filesystem>
#include <utility>

#include "files/historystore.h"
#include "files/historytrend.h"
#include "workbench/trendplot.h"

namespace vx {

namespace {
constexpr double kThresholdPercent = 5;  // as vexolan-cli history trend warns by default
}

TrendWindow::TrendWindow(std::string historyPath, int station, QWidget* parent)
    : QWidget(parent, Qt::Window), historyPath_(std::move(historyPath)) {
    setObjectName(QStringLiteral("trendWindow"));
    setWindowTitle(tr("趋势 - Vexolan"));
    auto* outer = new QVBoxLayout(this);
    auto* controls = new QHBoxLayout;
    auto* stationLabel = new QLabel(tr("站号(&S)"), this);
    stationSpin = new QSpinBox(this);
    stationSpin->setObjectName(QStringLiteral("stationSpin"));
    stationSpin->setRange(1, 31);
    stationSpin->setValue(station);
    stationLabel->setBuddy(stationSpin);
    reloadButton = new QPushButton(tr("刷新(&R)"), this);
    reloadButton->setObjectName(QStringLiteral("reloadButton"));
    controls->addWidget(stationLabel);
    controls->addWidget(stationSpin);
    controls->addWidget(reloadButton);
    controls->addStretch(1);
    outer->addLayout(controls);
    messageLabel = new QLabel(this);
    messageLabel->setObjectName(QStringLiteral("trendMessage"));
    messageLabel->setWordWrap(true);
    messageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    outer->addWidget(messageLabel);
    plot = new TrendPlot(this);
    plot->setObjectName(QStringLiteral("trendPlot"));
    outer->addWidget(plot, 1);
    resize(760, 560);

    // Connected only after the spin box has its range and value, so that setting those up does not
    // run reload() before the label and the plot exist; the one call below does the first load.
    connect(stationSpin, &QSpinBox::valueChanged, this, &TrendWindow::reload);
    connect(reloadButton, &QPushButton::clicked, this, &TrendWindow::reload);
    reload();
}

// QSpinBox emits valueChanged only for a new value, so asking for the station already chosen needs
// the direct call to read the history again.
void TrendWindow::setStation(int station) {
    if (stationSpin->value() == station)
        reload();
    else
        stationSpin->setValue(station);  // reloads
}

void TrendWindow::reload() {
    const int station = stationSpin->value();
    const TrendSubject subject{TrendSubject::Kind::Station, station};
    // A trend of no analyses, which stays in place on every path below that reads nothing.
    HistoryTrend trend = ComputeTrend({}, subject, kThresholdPercent);
    QString message;
    const QString path = QString::fromStdString(historyPath_);
    // With an error_code exists() does not throw; a path that cannot be examined counts as no
    // history.
    std::error_code ec;
    // Reading never makes a history that is not there.
    if (historyPath_.empty() || !std::filesystem::exists(historyPath_, ec)) {
        message = tr("还没有分析历史（%1）。").arg(path);
    } else {
        std::string error, notice;
        const auto store = HistoryStore::Open(historyPath_, error, notice);
        // `found` stays empty both when the store does not open and when the query fails; `error`
        // carries the reason in either case.
        std::optional<std::vector<HistoryPeaks>> found;
        if (store)
            found = store->Peaks(HistoryFilter{station, std::nullopt, std::nullopt, std::nullopt}, error);
        if (!found) {
            message = tr("无法读取分析历史：%1").arg(QString::fromStdString(error));
        } else {
            trend = ComputeTrend(*found, subject, kThresholdPercent);
            if (found->empty()) message = tr("历史中没有站号 %1 的分析。").arg(station);
        }
        // The store's notice goes on a line before any other message and shows even when the trend
        // was read well.
        if (!notice.empty())
            message = QString::fromStdString(notice) + (message.isEmpty() ? "" : "\n") + message;
    }
    plot->setTrend(trend);
    messageLabel->setText(message);
    messageLabel->setVisible(!message.isEmpty());
}

}  // namespace vx
