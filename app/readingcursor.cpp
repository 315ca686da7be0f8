#include "app/readingcursor.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "app/widgets.h"
#include "bode/chart.h"
#include "bode/cursor.h"

namespace vx {

namespace {
// Page Up and Page Down move the cursor this many points.
constexpr int kCursorPage = 10;
}  // namespace

ReadingCursor::ReadingCursor(QScrollBar& bar, ChartView& view, const BodeResultSet& result,
                             const BodeChart& chart, QObject* parent)
    : QObject(parent), bar_(bar), view_(view), result_(result), chart_(chart) {
    bar_.setRange(0, 0);
    bar_.setSingleStep(1);
    bar_.setPageStep(1);
    bar_.setFocusPolicy(Qt::StrongFocus);  // the arrow keys move the cursor too
    bar_.installEventFilter(this);
    view_.installEventFilter(this);
    connect(&bar_, &QScrollBar::valueChanged, this, &ReadingCursor::follow);
}

int ReadingCursor::lastPosition() const { return std::clamp(bar_.maximum(), 0, kResultCapacity - 1); }

void ReadingCursor::placeAtFirstPoint() {
    shown_ = false;
    index_ = 0;
    bar_.setValue(0);
    bar_.setMaximum(std::max(result_.lastPlottedIndex, 0));
    view_.drawCursorLine(result_.screenPoints[0].x);
    emit pointShown(PointFromPixels(result_.screenPoints[0]));
    shown_ = true;
}

void ReadingCursor::hide() {
    shown_ = false;
    bar_.setMaximum(0);
}

void ReadingCursor::moveTo(int k) { bar_.setValue(k); }

void ReadingCursor::follow() {
    view_.showPicture(chart_.ChartBitmap());
    index_ = std::clamp(bar_.value(), 0, kResultCapacity - 1);
    const auto i = static_cast<std::size_t>(index_);
    if (shown_) view_.drawCursorLine(result_.screenPoints[i].x);
    emit pointShown(result_.plottedPoints[i]);
}

// Qt's scroll bar steps backwards on the right arrow (its controls are inverted for the wheel);
// the cursor follows the arrows' direction. The chart takes the same keys once clicked.
bool ReadingCursor::key(int key) {
    QAbstractSlider::SliderAction action = QAbstractSlider::SliderNoAction;
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        action = QAbstractSlider::SliderSingleStepSub;
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        action = QAbstractSlider::SliderSingleStepAdd;
        break;
    case Qt::Key_PageUp:
        step(-kCursorPage);
        return true;
    case Qt::Key_PageDown:
        step(kCursorPage);
        return true;
    case Qt::Key_Home:
        action = QAbstractSlider::SliderToMinimum;
        break;
    case Qt::Key_End:
        action = QAbstractSlider::SliderToMaximum;
        break;
    default:
        return false;
    }
    if (shown_) bar_.triggerAction(action);
    return true;
}

void ReadingCursor::step(int points) {
    // The scroll bar keeps the position within the plotted points.
    if (shown_) bar_.setValue(bar_.value() + points);
}

void ReadingCursor::placeNear(int chartX) {
    if (!shown_) return;
    const int last = lastPosition();
    const auto distance = [&](int k) {
        return std::abs(std::int64_t{result_.screenPoints[static_cast<std::size_t>(k)].x} - chartX);
    };
    int nearest = 0;
    for (int i = 1; i <= last; ++i)
        if (distance(i) < distance(nearest)) nearest = i;
    bar_.setValue(nearest);
}

bool ReadingCursor::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &bar_ && watched != &view_) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
        if (key(static_cast<QKeyEvent*>(event)->key())) return true;
        break;
    case QEvent::Wheel: {
        // One point per notch (120); finer wheels add up to a notch. Away from the user moves
        // towards higher frequency, as the scroll bar's right arrow does.
        wheelTurn_ += static_cast<QWheelEvent*>(event)->angleDelta().y();
        const int notches = wheelTurn_ / 120;
        wheelTurn_ -= notches * 120;
        step(notches);
        return true;
    }
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (watched == &view_ && mouse->button() == Qt::LeftButton) {
            placeNear(ChartView::chartPoint(mouse->position().toPoint()).x());
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace vx
