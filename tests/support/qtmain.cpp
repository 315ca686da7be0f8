// Test main for the tests that need Qt: an application of the kind the test names
// (VX_QT_APPLICATION: QCoreApplication for event loops, QGuiApplication for drawing,
// QApplication for windows) on the off-screen platform.
#include <gtest/gtest.h>

#include <QLocale>
#include VX_QT_APPLICATION_HEADER

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    VX_QT_APPLICATION app(argc, argv);
    // The expected texts use "."; a test that wants another locale sets it itself.
    QLocale::setDefault(QLocale::c());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
