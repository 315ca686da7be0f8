// What a window shows in words, for the checks that an English window shows no Chinese and that
// every English text fits its control where the controls are placed by pixel.
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QWidget>
#include <string>
#include <vector>

#include "tests/support/cjk.h"

namespace vx::test {

struct ShownText {
    std::string where;  // the control's class and object name
    QString text;
};

inline std::string WhereOf(const QObject* object) {
    return std::string(object->metaObject()->className()) + " '" + object->objectName().toStdString() + "'";
}

// Every text `root` and its children show, shown or not yet: window titles, labels, buttons,
// group titles, tabs, list items, table headers, placeholders, special values, tool tips and the
// menus' actions.
inline std::vector<ShownText> ShownTexts(QWidget* root) {
    std::vector<ShownText> texts;
    const auto add = [&](const QObject* object, const QString& text) {
        if (!text.isEmpty()) texts.push_back({WhereOf(object), text});
    };
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        if (w->isWindow()) add(w, w->windowTitle());
        add(w, w->toolTip());
        if (auto* label = qobject_cast<QLabel*>(w)) add(w, label->text());
        if (auto* button = qobject_cast<QAbstractButton*>(w)) add(w, button->text());
        if (auto* group = qobject_cast<QGroupBox*>(w)) add(w, group->title());
        if (auto* tabs = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < tabs->count(); ++i) add(w, tabs->tabText(i));
        if (auto* list = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < list->count(); ++i) add(w, list->itemText(i));
        if (auto* edit = qobject_cast<QLineEdit*>(w)) add(w, edit->placeholderText());
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) add(w, spin->specialValueText());
        if (auto* table = qobject_cast<QTableWidget*>(w))
            for (int i = 0; i < table->columnCount(); ++i)
                if (const QTableWidgetItem* item = table->horizontalHeaderItem(i)) add(w, item->text());
        if (auto* menu = qobject_cast<QMenu*>(w)) add(w, menu->title());
        if (auto* bar = qobject_cast<QMenuBar*>(w))
            for (const QAction* action : bar->actions()) add(w, action->text());
        if (auto* menu = qobject_cast<QMenu*>(w))
            for (const QAction* action : menu->actions()) add(w, action->text());
    }
    return texts;
}

// Those with a Chinese, Japanese or full-width character.
inline std::vector<ShownText> ChineseTexts(QWidget* root) {
    std::vector<ShownText> found;
    for (const ShownText& t : ShownTexts(root))
        if (FirstCjk(t.text.toStdString())) found.push_back(t);
    return found;
}

// The width of a text's widest line as `font` draws it, without the '&' of a shortcut.
inline int TextWidth(const QFontMetrics& metrics, QString text) {
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// The labels, buttons, group titles and tab rows of `root` whose text is wider than the room their
// control gives it, and the labels and buttons that reach out of the control holding them: clipped
// on the screen. Labels that wrap their words are left out.
inline std::vector<ShownText> ClippedTexts(QWidget* root) {
    std::vector<ShownText> clipped;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        const QFontMetrics metrics = w->fontMetrics();
        const QStyle* style = w->style();
        const bool worded = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w);
        // A picture or an arrow is no text.
        if (worded && w->property("text").toString().isEmpty()) continue;
        if (worded && !w->isWindow() && w->parentWidget() &&
            !w->parentWidget()->rect().contains(w->geometry())) {
            clipped.push_back({WhereOf(w) + " out of its holder", w->property("text").toString()});
            continue;
        }
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->wordWrap() && label->pixmap().isNull()) {
            // A label sized to its text runs into the control beside it instead.
            for (QObject* other : w->parentWidget() ? w->parentWidget()->children() : QObjectList()) {
                auto* control = qobject_cast<QWidget*>(other);
                const bool input = qobject_cast<QComboBox*>(other) ||
                                   qobject_cast<QAbstractSpinBox*>(other) ||
                                   qobject_cast<QLineEdit*>(other) || qobject_cast<QAbstractButton*>(other);
                const QRect drawn(w->geometry().topLeft() + label->contentsRect().topLeft(),
                                  QSize(TextWidth(metrics, label->text()), metrics.height()));
                if (input && !control->isHidden() && control->geometry().intersects(drawn))
                    clipped.push_back({WhereOf(w) + " over " + WhereOf(control), label->text()});
            }
            if (TextWidth(metrics, label->text()) > label->contentsRect().width() - 2 * label->margin())
                clipped.push_back({WhereOf(w), label->text()});
        } else if (auto* check = qobject_cast<QCheckBox*>(w); check || qobject_cast<QRadioButton*>(w)) {
            auto* button = static_cast<QAbstractButton*>(w);
            const int indicator =
                style->pixelMetric(check ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth,
                                   nullptr, w) +
                style->pixelMetric(
                    check ? QStyle::PM_CheckBoxLabelSpacing : QStyle::PM_RadioButtonLabelSpacing, nullptr, w);
            if (indicator + TextWidth(metrics, button->text()) > button->width())
                clipped.push_back({WhereOf(w), button->text()});
        } else if (auto* push = qobject_cast<QPushButton*>(w)) {
            const int frame = 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w);
            const int icon = push->icon().isNull() ? 0 : push->iconSize().width() + 4;
            if (icon + TextWidth(metrics, push->text()) + frame > push->width())
                clipped.push_back({WhereOf(w), push->text()});
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            if (TextWidth(metrics, group->title()) + 16 > group->width())
                clipped.push_back({WhereOf(w), group->title()});
        } else if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            if (tabs->tabBar()->sizeHint().width() > tabs->width())
                for (int i = 0; i < tabs->count(); ++i) clipped.push_back({WhereOf(w), tabs->tabText(i)});
        }
    }
    return clipped;
}

// For a failure message: one text a line, with where it is.
inline std::string Listed(const std::vector<ShownText>& texts) {
    std::string out;
    for (const ShownText& t : texts) out += "\n  " + t.where + ": " + t.text.toStdString();
    return out;
}

}  // namespace vx::test
