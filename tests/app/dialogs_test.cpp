// Qt's own dialogs as the window uses them: the save dialog's file types and the name it
// returns, and Qt's texts in Chinese.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "app/messages.h"
#include "app/prompts.h"
#include "app/qttranslation.h"
#include "tests/support/apprig.h"

namespace vx::test {
namespace {

// A file that cannot be opened gives an empty string, because an iterator on a failed stream
// equals the end iterator at once. Checks that expect "" therefore hold for a missing file as well
// as an empty one.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Answers the message box the dialog shows with `answer`, keeping its text.
class BoxAnswerer {
public:
    // Polls every 10 ms from the event loop. The box is modal and runs its own loop inside the key
    // press that opens it, so the test cannot answer it from its next statement. The answerer has
    // to exist before that key press.
    explicit BoxAnswerer(QMessageBox::StandardButton answer) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this, answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Ticks before the box appears do nothing. Once a text is kept, later boxes are left
            // alone, so `text` stays that of the first one.
            if (!box || text) return;
            text = box->text();
            // Comes after the text is read, since the click closes the box. The box must offer the
            // button given as `answer`, as `button()` returns null for one it lacks.
            box->button(answer)->click();
        });
        timer_.start();
    }
    // Stays empty when no box came up, which is how the tests tell "no question" from a question.
    std::optional<QString> text;

private:
    QTimer timer_;
};

TEST(SaveDialog, TypedNameGetsTheChosenTypesExtensionBeforeTheReplaceQuestion) {
    struct Case {
        const char* name;
        const char* typed;
        // Also the index into the dialog's nameFilters(), so the order of the filters checked
        // below matters.
        int filter;  // 0 Bode diagram file, 1 CSV
        bool csvThere;
        // Takes effect only if a box appears. Rows without a question carry No, although nothing
        // gets clicked.
        QMessageBox::StandardButton answer;
        bool accepted;
        const char* saved;     // the name the dialog returns when accepted
        const char* question;  // the file it asks about, or none
    };
    // "result" with filter 1 becomes "result.csv". If that file exists, the question names it: No
    // leaves the dialog open, Yes accepts. "result.bod" with filter 1 keeps its own extension, so
    // the existing result.csv raises no question. The second row shows the same for a bare name
    // completed to "result.bod".
    const Case cases[] = {
        {"bare name, CSV", "result", 1, false, QMessageBox::No, true, "result.csv", nullptr},
        {"bare name, Bode diagram", "result", 0, true, QMessageBox::No, true, "result.bod", nullptr},
        {"CSV there, keep it", "result", 1, true, QMessageBox::No, false, nullptr, "result.csv"},
        {"CSV there, replace it", "result", 1, true, QMessageBox::Yes, true, "result.csv", "result.csv"},
        {"other type's extension", "result.bod", 1, true, QMessageBox::No, true, "result.bod", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.csvThere) WriteText(dir / "result.csv", "old");
        SaveFileDialog dialog(nullptr);
        EXPECT_EQ(dialog.nameFilters(), QStringList({QStringLiteral("Bode diagram File (*.bod)"),
                                                     QStringLiteral("CSV File (*.csv)")}));
        // Checked before any filter is selected, so it sees the dialog's own starting choice.
        EXPECT_EQ(dialog.chosenType(), SaveFormat::Bod) << "the Bode diagram file is preselected";
        dialog.setDirectory(QString::fromStdString(dir.path.string()));
        dialog.selectNameFilter(dialog.nameFilters().at(c.filter));
        EXPECT_EQ(dialog.chosenType(), c.filter == 1 ? SaveFormat::Csv : SaveFormat::Bod);
        dialog.show();
        dialog.activateWindow();
        // A widget has the keyboard focus only in an active window, so the typing and the
        // hasFocus() check below need this wait. It gives up after 60000 ms, one minute.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, 60000));
        // Typed into the name field, which keeps the focus, and Enter, as the operator does.
        auto* nameField = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(nameField, nullptr);
        nameField->setFocus();
        // Removes whatever name the field holds already, so the typed text is the whole name.
        nameField->clear();
        QTest::keyClicks(nameField, QString::fromUtf8(c.typed));
        ASSERT_TRUE(nameField->hasFocus());
        // Started before Enter, because the key press does not return while a question is open.
        BoxAnswerer answerer(c.answer);
        QTest::keyClick(nameField, Qt::Key_Return);
        if (c.question) {
            // An assertion rather than an expectation, since the next line dereferences the
            // optional.
            ASSERT_TRUE(answerer.text.has_value());
            EXPECT_TRUE(answerer.text->contains(QString::fromUtf8(c.question)))
                << answerer.text->toStdString();
        } else {
            EXPECT_FALSE(answerer.text.has_value());
        }
        // A dialog that is still open does not have the result Accepted either, so the refused
        // case checks its visibility as well.
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
        if (c.accepted) {
            EXPECT_EQ(dialog.selectedFiles(), QStringList(QString::fromStdString(dir / c.saved)));
        } else {
            EXPECT_TRUE(dialog.isVisible()) << "the operator picks another name";
        }
        // The dialog only returns a name and writes nothing. After Yes the file still holds "old",
        // and where no CSV was made Slurp gives "".
        EXPECT_EQ(Slurp(dir / "result.csv"), c.csvThere ? "old" : "");
    }
}

TEST(ChartDialog, TypedNameGetsTheChosenTypesExtensionBeforeTheReplaceQuestion) {
    struct Case {
        const char* name;
        const char* typed;
        // The value -1 selects nothing and so tests the dialog's own preselection, which has to
        // give "chart.png".
        int filter;  // 0 PNG, 1 SVG, 2 PDF
        QMessageBox::StandardButton answer;
        bool accepted;
        const char* saved;     // the name the dialog returns when accepted
        const char* question;  // the file it asks about, or none
    };
    // chart.pdf is there already.
    const Case cases[] = {
        {"bare name, PNG preselected", "chart", -1, QMessageBox::No, true, "chart.png", nullptr},
        {"bare name, SVG", "chart", 1, QMessageBox::No, true, "chart.svg", nullptr},
        {"PDF there, keep it", "chart", 2, QMessageBox::No, false, nullptr, "chart.pdf"},
        {"PDF there, replace it", "chart", 2, QMessageBox::Yes, true, "chart.pdf", "chart.pdf"},
        {"other type's extension", "chart.png", 2, QMessageBox::No, true, "chart.png", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteText(dir / "chart.pdf", "old");
        ChartFileDialog dialog(nullptr);
        dialog.setDirectory(QString::fromStdString(dir.path.string()));
        if (c.filter >= 0) {
            dialog.selectNameFilter(dialog.nameFilters().at(c.filter));
            // selectNameFilter() does not emit filterSelected by itself, so anything the dialog
            // connects to that signal would not run without this line.
            emit dialog.filterSelected(dialog.nameFilters().at(c.filter));  // as the operator's choice does
        }
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, 60000));
        auto* nameField = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(nameField, nullptr);
        nameField->setFocus();
        nameField->clear();
        QTest::keyClicks(nameField, QString::fromUtf8(c.typed));
        BoxAnswerer answerer(c.answer);
        QTest::keyClick(nameField, Qt::Key_Return);
        if (c.question) {
            ASSERT_TRUE(answerer.text.has_value());
            EXPECT_TRUE(answerer.text->contains(QString::fromUtf8(c.question)))
                << answerer.text->toStdString();
        } else {
            EXPECT_FALSE(answerer.text.has_value());
        }
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
        if (c.accepted) {
            EXPECT_EQ(dialog.selectedFiles(), QStringList(QString::fromStdString(dir / c.saved)));
        }
        // Holds in each row, also after Yes: agreeing to replace only accepts the name, and the
        // file is left as it was.
        EXPECT_EQ(Slurp(dir / "chart.pdf"), "old");
    }
}

// The dialogs of another window open over it, not over the main window; its add-files dialog
// takes several files at once.
TEST(PromptsOver, DialogsBelongToTheWindowTheyAreFor) {
    QWidget mainWindow, other;
    mainWindow.show();
    other.show();
    QtPrompts prompts(&mainWindow);
    const std::unique_ptr<Prompts> over = prompts.Over(&other);
    TempDir dir;
    WriteText(dir / "a.bod", "");
    WriteText(dir / "b.bod", "");
    // Both the result and a latch: while it is set, the watcher ignores dialogs. It must go back
    // to null before each further call, or the next dialog would stay open and block the test.
    QWidget* parent = nullptr;
    QTimer watch;
    watch.setInterval(10);
    // Each modal dialog as it comes up: its parent noted, a message box answered, the file
    // dialog given two files.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || parent) return;
        parent = modal->parentWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            // Which button is pressed does not matter here; the box only has to close so that the
            // blocked call returns.
            box->buttons().first()->click();
        } else if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            EXPECT_EQ(files->fileMode(), QFileDialog::ExistingFiles);
            files->setDirectory(QString::fromStdString(dir.path.string()));
            auto* nameField = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(nameField, nullptr);
            // Qt's file dialog reads several quoted names in this field as separate files,
            // relative to the directory set above.
            nameField->setText(QStringLiteral("\"a.bod\" \"b.bod\""));
            // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
            // the file dialog's own version still runs.
            static_cast<QDialog*>(files)->accept();  // as the open button does
        }
    });
    watch.start();
    over->Warning(QStringLiteral("警告"), QStringLiteral("text"));
    EXPECT_EQ(parent, &other);
    parent = nullptr;
    const QStringList chosen = over->CurveFileNames();
    EXPECT_EQ(parent, &other);
    EXPECT_EQ(chosen,
              (QStringList{QString::fromStdString(dir / "a.bod"), QString::fromStdString(dir / "b.bod")}));
    parent = nullptr;
    // The original prompts still open over the main window, so Over() has not changed the object
    // it was called on.
    prompts.Information(QStringLiteral("信息"), QStringLiteral("text"));
    EXPECT_EQ(parent, &mainWindow);
}

// Help's viewer through the desktop's launcher, which exits non-zero when it finds no program
// for the file: only that ending brings the message, naming the file.
TEST(ShowDocument, ALauncherThatFindsNoViewerBringsTheMessage) {
    for (const int status : {0, 3}) {
        SCOPED_TRACE(status);
        TempDir dir;
        const std::string bin = dir / "bin";
        std::filesystem::create_directory(bin);
        WriteText(bin + "/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + (dir / "asked") + "'\nexit " +
                                         std::to_string(status) + "\n");
        std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
        const QByteArray oldPath = qgetenv("PATH");
        // Put in front, so this xdg-open is found before an installed one, while the rest of the
        // path stays usable.
        qputenv("PATH", QByteArray::fromStdString(bin) + ":" + oldPath);
        QWidget window;
        QtPrompts prompts(&window);
        std::optional<QString> shown;
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            shown = box->text();
            box->buttons().first()->click();
        });
        watch.start();
        const QString manual = QString::fromStdString(dir / "index.html");
        // True for status 3 too: the return value does not tell how the launcher ended. That shows
        // only in the message.
        EXPECT_TRUE(prompts.ShowDocument(manual));
        // Restored before the wait, so the next round saves the real PATH and not one with this
        // round's directory in it.
        qputenv("PATH", oldPath);
        // The launcher is gone once its ending has been handled.
        QTRY_VERIFY_WITH_TIMEOUT(window.findChildren<QProcess*>().isEmpty(), 30000);
        // Read only after the process object is gone, when the script has finished writing.
        EXPECT_EQ(Slurp(dir / "asked"), manual.toStdString());
        if (status == 0)
            EXPECT_FALSE(shown);
        else
            EXPECT_EQ(shown, NoViewerFor(manual));
    }
}

TEST(QtTexts, QtsOwnDialogTextsAreChineseAndNumbersKeepTheLocale) {
    const QLocale locale;
    // Taken before the translator is installed, for the comparison at the end.
    const QString english = QCoreApplication::translate("QFileDialog", "&Save");
    {
        // The inner block matters: a QTranslator removes itself from the application when
        // destroyed, which the last check relies on.
        QTranslator translator;
        ASSERT_TRUE(InstallQtChinese(translator)) << "qt6-translations-l10n is not installed";
        struct Text {
            const char* context;
            const char* english;
            // Only part of the text is compared, so additions such as a shortcut letter do not
            // matter.
            const char* word;  // the Chinese word it must contain
        };
        const Text texts[] = {
            {"QFileDialog", "&Save", "保存"},
            {"QFileDialog", "%1 already exists.\nDo you want to replace it?", "替换"},
            {"QPrintDialog", "Print", "打印"},
            {"QPlatformTheme", "Cancel", "取消"},
        };
        for (const Text& t : texts) {
            EXPECT_TRUE(QCoreApplication::translate(t.context, t.english).contains(QString::fromUtf8(t.word)))
                << t.context << " " << t.english;
        }
        // The save dialog's button, made while the translation is loaded.
        SaveFileDialog dialog(nullptr);
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        bool saveButton = false;
        // One button with the word is enough; the others may say anything.
        for (QAbstractButton* b : buttons->buttons())
            saveButton |= b->text().contains(QStringLiteral("保存"));
        EXPECT_TRUE(saveButton);
        EXPECT_EQ(QLocale(), locale) << "the cursor field and the printed date keep the user's formats";
    }
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Save"), english) << "gone with its translator";
}

}  // namespace
}  // namespace vx::test
