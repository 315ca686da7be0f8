/*
 * Holds the window's small input widgets and the chart's display. ClampedSpinBox lets any digits
 * be typed and corrects them into its limits when editing ends or the focus leaves. ChartView
 * keeps its own picture, which showPicture() replaces and drawCursorLine() paints over, so a line
 * goes away only when the picture is shown anew.
 */
#include "app/widgets.h"

#include <QPainter>
#include <QRadioButton>
#include <algorithm>
#include <cstdint>

#include "app/uistyle.h"
#include "bode/chart.h"
#include "platform/linebreaks.h"

namespace vx {

ClampedSpinBox::ClampedSpinBox(QWidget* parent) : QSpinBox(parent) {
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] { setClampedValue(clampedValue()); });
}

void ClampedSpinBox::setLimits(int minimum, int maximum, int initial, int maxLength) {
    maxLength_ = maxLength;
    setRange(minimum, maximum);
    setValue(initial);
    // QLineEdit cuts text beyond its maximum length, so maxLength must leave room for the digits
    // of `initial`.
    lineEdit()->setMaxLength(maxLength);
}

// Within 1 to 31, "45" gives 31 and "0" gives 1; an empty text or a number too large for an int
// gives the minimum.
int ClampedSpinBox::clampedValue() const {
    bool ok = false;
    const int v = lineEdit()->text().trimmed().toInt(&ok);
    if (!ok) return minimum();
    return std::clamp(v, minimum(), maximum());
}

void ClampedSpinBox::setClampedValue(int v) {
    setValue(std::clamp(v, minimum(), maximum()));
    lineEdit()->setText(QString::number(value()));
}

QValidator::State ClampedSpinBox::validate(QString& input, int&) const {
    if (input.size() > maxLength_) return QValidator::Invalid;
    // An empty text passes too, so the field can be cleared before a new number is typed.
    for (const QChar c : input)
        if (!c.isDigit()) return QValidator::Invalid;
    return QValidator::Acceptable;
}

int ClampedSpinBox::valueFromText(const QString& text) const {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::clamp(v, minimum(), maximum()) : minimum();
}

void ClampedSpinBox::fixup(QString& input) const { input = QString::number(valueFromText(input)); }

void ClampedSpinBox::focusOutEvent(QFocusEvent* event) {
    // Read before the base handler, which may itself rewrite the text.
    const int corrected = clampedValue();
    QSpinBox::focusOutEvent(event);
    setClampedValue(corrected);
}

TwoChoiceGroup::TwoChoiceGroup(QWidget* parent) : QGroupBox(parent) {
    setFont(SongtiFont(true));
    choices_[0] = new QRadioButton(this);
    choices_[1] = new QRadioButton(this);
    for (int i = 0; i < 2; ++i) {
        // The buttons would otherwise inherit the group's font set above.
        choices_[i]->setFont(SongtiFont());
        choices_[i]->setGeometry(8 + 74 * i, 17, 70, 18);
    }
    choices_[0]->setChecked(true);
}

void TwoChoiceGroup::setChoices(const QString& first, const QString& second) {
    choices_[0]->setText(first);
    choices_[1]->setText(second);
}

int TwoChoiceGroup::choice() const { return choices_[1]->isChecked() ? 1 : 0; }

// Radio buttons of one parent exclude each other, so checking one clears the other; any value but
// 1 selects the first.
void TwoChoiceGroup::setChoice(int choice) { choices_[choice == 1 ? 1 : 0]->setChecked(true); }

ChartView::ChartView(QWidget* parent) : QWidget(parent) {
    // A click on the chart gives it the keys that move the cursor.
    setFocusPolicy(Qt::ClickFocus);
}

void ChartView::showPicture(const QImage& picture) {
    // A deep copy, so that the cursor line never marks the caller's picture.
    picture_ = picture.copy();
    update();
}

void ChartView::drawCursorLine(int x) {
    const QRgb red = qRgb(255, 0, 0);
    // The line is two pixels wide: x = 100 fills columns 99 and 100. Widening before the
    // subtraction keeps the smallest int from overflowing.
    DrawLine(picture_, std::int64_t{x} - 1, kGainTop, std::int64_t{x} - 1, kCursorBottom, red,
             LineStyle::Solid);
    DrawLine(picture_, x, kGainTop, x, kCursorBottom, red, LineStyle::Solid);
    update();
}

void ChartView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(kPictureOrigin, picture_);
}

void TwoLineButton::setCaption(const std::string& caption) {
    setText(QString::fromStdString(UnixLineBreaks(caption)));
}

}  // namespace vx
