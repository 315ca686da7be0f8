#pragma once
// The small controls of the main window.
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <string>

class QRadioButton;

namespace vx {

// A spin box whose value is always within its range: text that is not a number reads as the
// minimum, a number outside the range as the nearer limit, and the field shows the corrected
// number once it loses the focus.
class ClampedSpinBox : public QSpinBox {
    Q_OBJECT
public:
    explicit ClampedSpinBox(QWidget* parent = nullptr);
    // The range, the value it starts with and the longest text that may be typed.
    void setLimits(int minimum, int maximum, int initial, int maxLength);
    // The number the field's text stands for, brought into the range.
    int clampedValue() const;
    void setClampedValue(int v);  // brought into the range as well
    QLineEdit* editor() const { return lineEdit(); }

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    int valueFromText(const QString& text) const override;
    void fixup(QString& input) const override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int maxLength_ = 0;
};

// A group of two radio buttons side by side; one of them is always chosen.
class TwoChoiceGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TwoChoiceGroup(QWidget* parent = nullptr);
    // The captions of the two buttons.
    void setChoices(const QString& first, const QString& second);
    // 0 for the first, 1 for the second.
    int choice() const;
    void setChoice(int choice);

private:
    QRadioButton* choices_[2];
};

// The chart at natural size, unscaled: its own copy of the chart picture, on which the cursor
// line is drawn.
class ChartView : public QWidget {
    Q_OBJECT
public:
    // Where the picture's top left corner sits in the view.
    static constexpr QPoint kPictureOrigin{0, 0};

    explicit ChartView(QWidget* parent);
    const QImage& picture() const { return picture_; }
    // A point of the view in the chart's own pixels.
    static QPoint chartPoint(const QPoint& viewPoint) { return viewPoint - kPictureOrigin; }
    void showPicture(const QImage& picture);
    // Red, two pixels wide (columns x - 1 and x), from the top of the gain plot down to row
    // kCursorBottom (its end left out).
    void drawCursorLine(int x);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage picture_;
};

// A push button whose caption may span two lines.
class TwoLineButton : public QPushButton {
    Q_OBJECT
public:
    explicit TwoLineButton(QWidget* parent = nullptr) : QPushButton(parent) {}
    // The caption as the program's texts carry it, with "\r\n" between the lines.
    void setCaption(const std::string& caption);
};

}  // namespace vx
