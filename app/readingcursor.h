#pragma once
// The reading cursor on the chart: the red line on one plotted point, whose values the window
// shows, and what moves it: the scroll bar, a click on the chart, the wheel and the keys.
#include <QObject>

#include "bode/resultset.h"

class QScrollBar;

namespace vx {

class BodeChart;
class ChartView;

class ReadingCursor : public QObject {
    Q_OBJECT
public:
    // The scroll bar's position is the cursor's point of `result`; the line is drawn over a
    // fresh copy of `chart`'s picture in `view`. All of them outlive the cursor.
    ReadingCursor(QScrollBar& bar, ChartView& view, const BodeResultSet& result, const BodeChart& chart,
                  QObject* parent);

    bool shown() const { return shown_; }
    int index() const { return index_; }
    // The highest point the cursor can reach.
    int lastPosition() const;

    // On the first point of a result just plotted, which is then shown with its line.
    void placeAtFirstPoint();
    // No line, and the scroll bar back at the start with nowhere to go.
    void hide();
    // To point k, within the plotted ones.
    void moveTo(int k);

signals:
    // The point whose values the cursor shows now.
    void pointShown(const BodePoint& point);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where the scroll bar stands.
    void follow();
    // False for any key that does not move the cursor.
    bool key(int key);
    // By that many points, within the plotted ones; nothing without a cursor.
    void step(int points);
    // To the plotted point whose column is nearest (the lower index on a tie).
    void placeNear(int chartX);

    QScrollBar& bar_;
    ChartView& view_;
    const BodeResultSet& result_;
    const BodeChart& chart_;
    bool shown_ = false;
    int index_ = 0;
    int wheelTurn_ = 0;  // the wheel's turn not yet a whole notch
};

}  // namespace vx
