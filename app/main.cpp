// Program entry: the single-instance rule, the main window, the settings dialog, the loop.
#include <QApplication>

#include "app/mainwindow.h"
#include "app/pictures.h"
#include "app/prompts.h"
#include "app/uistyle.h"
#include "platform/instancelock.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    vx::InstanceLock lock;
    vx::QtPrompts prompts(nullptr);
    if (vx::RefuseSecondStart(lock, prompts)) return 0;
    QApplication::setApplicationName(QStringLiteral("Vexolan"));
    QApplication::setFont(vx::SongtiFont());
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(vx::ProgramIcon())));
    vx::MainWindow window;
    window.initialise();
    window.createCommSettingsDialog();
    return app.exec();
}
