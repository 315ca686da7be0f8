// A start of the window with a file, and a second start handing its file to the running copy.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>
#include <string>

#include "app/arguments.h"
#include "app/instancechannel.h"
#include "app/messages.h"
#include "files/bodfile.h"
#include "tests/support/apprig.h"

namespace vx::test {
namespace {

constexpr int kLongWaitMs = 60000;  // a loaded two-core machine must not fail a wait

TEST(StartArguments, OneFileMadeAbsoluteAndNothingElse) {
    struct Case {
        QStringList arguments;  // after the program's name
        QString file;
        QString error;
    };
    const QString here = QStringLiteral("/home/engineer/axis");
    const Case cases[] = {
        {{}, {}, {}},
        {{"before.bod"}, "/home/engineer/axis/before.bod", {}},
        {{"../x/after.BOD"}, "/home/engineer/x/after.BOD", {}},
        {{"/media/usb/r.bod"}, "/media/usb/r.bod", {}},
        {{"--open"}, {}, "vexolan: unknown option --open"},
        {{"a.bod", "-x"}, {}, "vexolan: unknown option -x"},
        {{"a.bod", "b.bod"}, {}, "vexolan: one file at most (b.bod)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const StartArguments start = ReadStartArguments(QStringList{"vexolan"} + c.arguments, here);
        EXPECT_EQ(start.file, c.file);
        EXPECT_EQ(start.error, c.error);
    }
}

// Refused before any window, by the program itself.
TEST(StartArguments, TheProgramRefusesWhatItCannotTake) {
    struct Case {
        QStringList arguments;
        QString message;
    };
    const Case cases[] = {{{"--open", "r.bod"}, "vexolan: unknown option --open"},
                          {{"a.bod", "b.bod"}, "vexolan: one file at most (b.bod)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(VX_WINDOW), c.arguments);
        ASSERT_TRUE(program.waitForFinished(kLongWaitMs));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 1);
        // Qt may have said something of its own first.
        const QString err = QString::fromUtf8(program.readAllStandardError());
        EXPECT_TRUE(err.endsWith(c.message + QStringLiteral("\nTry 'vexolan --help'.\n")))
            << err.toStdString();
    }
}

BodFile OneFile() {
    BodFile f;
    for (int k = 0; k < 167; ++k) f.points[k] = BodePoint{2.44140625 * (k + 1), -0.1 * k, -0.3 * k};
    f.points[167] = BodePoint{65535.0, 0, 0};
    return f;
}

// The running window and its channel in a runtime folder of the test's.
struct RunningCopy {
    AppRig rig;
    InstanceChannel channel;
    QString socket = QString::fromStdString(rig.dir / "Vexolan.socket");
    RunningCopy() {
        QObject::connect(&channel, &InstanceChannel::handedOver, rig.form.get(), &MainWindow::handOver);
        EXPECT_TRUE(channel.listen(socket));
        std::string error;
        EXPECT_TRUE(WriteBodFile(rig.dir / "handed.bod", OneFile(), error)) << error;
    }
    QString File() const { return QString::fromStdString(rig.dir / "handed.bod"); }
    bool Opened() const { return rig.Caption() == "Vexolan - handed.bod"; }
};

TEST(SecondStart, HandsItsFileToTheRunningWindow) {
    RunningCopy copy;
    ASSERT_TRUE(HandToRunningCopy(copy.socket, copy.File(), kLongWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return copy.Opened(); }, kLongWaitMs));
    // As "打开" opens it.
    const ShownResult& shown = copy.rig.form->shownResult();
    EXPECT_EQ(shown.result.plottedPoints, OneFile().points);
    EXPECT_TRUE(shown.fromFile);
    EXPECT_TRUE(copy.rig.form->cursorShown());
    EXPECT_TRUE(copy.rig.prompts.shown.empty());
    // The socket is the user's alone.
    struct stat st {};
    ASSERT_EQ(::stat(copy.socket.toLocal8Bit().constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST(SecondStart, RaisesTheRunningWindow) {
    RunningCopy copy;
    MainWindow& w = *copy.rig.form;
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, kLongWaitMs));
    w.setWindowState(w.windowState() | Qt::WindowMinimized);
    const std::string caption = copy.rig.Caption();
    ASSERT_TRUE(HandToRunningCopy(copy.socket, QString(), kLongWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &w; }, kLongWaitMs));
    EXPECT_FALSE(w.windowState() & Qt::WindowMinimized);
    EXPECT_EQ(copy.rig.Caption(), caption);
}

// A file handed over while a dialog is open waits for it; the latest of several is opened.
TEST(SecondStart, AFileWaitsForAnOpenDialog) {
    RunningCopy copy;
    MainWindow& w = *copy.rig.form;
    const std::string caption = copy.rig.Caption();
    QDialog dialog(&w);
    dialog.setModal(true);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, kLongWaitMs));
    WriteText(copy.rig.dir / "first.bod", "");
    ASSERT_TRUE(
        HandToRunningCopy(copy.socket, QString::fromStdString(copy.rig.dir / "first.bod"), kLongWaitMs));
    ASSERT_TRUE(HandToRunningCopy(copy.socket, copy.File(), kLongWaitMs));
    // Both requests have come in once the window has been asked to the front twice.
    int raised = 0;
    QObject::connect(&copy.channel, &InstanceChannel::handedOver, [&] { ++raised; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return raised == 2; }, kLongWaitMs));
    EXPECT_EQ(copy.rig.Caption(), caption);
    dialog.accept();
    ASSERT_TRUE(QTest::qWaitFor([&] { return copy.Opened(); }, kLongWaitMs));
    EXPECT_TRUE(copy.rig.prompts.shown.empty()) << "the first file was never opened";
}

// A file handed over before the window shows waits for the start-up to hand it over again.
TEST(SecondStart, BeforeTheWindowShowsTheStartUpOpensIt) {
    AppRig rig;
    std::string error;
    ASSERT_TRUE(WriteBodFile(rig.dir / "early.bod", OneFile(), error)) << error;
    MainWindow& w = *rig.form;
    const std::string caption = rig.Caption();
    w.hide();
    w.handOver(QString::fromStdString(rig.dir / "early.bod"));
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.Caption(), caption);
    w.show();
    w.handOver(QString());
    EXPECT_EQ(rig.Caption(), "Vexolan - early.bod");
}

// Only a socket of this user's is handed anything; a crashed run's socket does not stand in the
// next run's way.
TEST(SecondStart, OnlyToALiveSocketOfTheUsers) {
    AppRig rig;
    const std::string path = rig.dir / "Vexolan.socket";
    const QString socket = QString::fromStdString(path);
    EXPECT_FALSE(HandToRunningCopy(socket, QString(), 1000)) << "nothing there";
    WriteText(path, "");
    EXPECT_FALSE(HandToRunningCopy(socket, QString(), 1000)) << "a plain file";
    std::filesystem::remove(path);

    // Bound and left behind, as a run that crashed leaves it: nothing answers there.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    EXPECT_FALSE(HandToRunningCopy(socket, QString(), 1000));
    InstanceChannel channel;
    EXPECT_TRUE(channel.listen(socket));
    if (::geteuid() == 0) {
        // Another user's, as one could plant it in a shared /tmp.
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(HandToRunningCopy(socket, QString(), 1000));
        ASSERT_EQ(::chown(path.c_str(), 0, 0), 0);
    }
    int requests = 0;
    QObject::connect(&channel, &InstanceChannel::handedOver, [&] { ++requests; });
    ASSERT_TRUE(HandToRunningCopy(socket, QString(), kLongWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return requests == 1; }, kLongWaitMs));
}

}  // namespace
}  // namespace vx::test
