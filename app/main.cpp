// Program entry: the single-instance rule, the main window, the settings dialog, the loop.
#include <QApplication>
#include <QDir>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "app/arguments.h"
#include "app/instancechannel.h"
#include "app/mainwindow.h"
#include "app/pictures.h"
#include "app/prompts.h"
#include "app/qttranslation.h"
#include "app/uistyle.h"
#include "platform/instancelock.h"
#include "platform/language.h"
#include "platform/settingsstore.h"
#include "platform/version.h"

namespace {

// A running copy comes forward well within this, on a loaded machine too.
constexpr int kHandOverMs = 5000;

// A raw string, printed with its line breaks as they stand here. It has to change together with
// the options handled below and in ReadStartArguments().
constexpr const char* kHelp = R"(Usage: vexolan [--lang en|zh] [QT-OPTION...] [FILE.bod]
       vexolan --help | --version

Vexolan makes a MERIVO servo amplifier excite its motor over RS-485, fetches the samples,
computes gain and phase and draws them as a Bode diagram from 2 Hz to 2 kHz; a cursor on the
curve sets the amplifier's notch filters and anti-resonance frequencies. Results are saved as
.bod or .csv files and printed.

Options:
  -h, --help   print this text and exit
  --version    print the program's name and version and exit
  --lang en|zh the window's language: English or Chinese. Without it, VEXOLAN_LANG=en|zh, else
               the one chosen in the window's 语言/Language menu, else Chinese; the system's
               locale plays no part. Files are the same in either language.
Other options are Qt's own (-platform NAME, -style NAME, ...).
FILE.bod is opened as 文件 -> 打开 opens a file.

Files:
  $XDG_CONFIG_HOME/vexolan/registry.ini   (~/.config/vexolan/registry.ini when unset)
      the product folder ([Parmwin.Exe] PATH, default /opt/MERIVO) and the device of
      each port COM1..COM8 ([Ports], else /dev/ttyS0..7)
  PRODUCT-FOLDER/servo.set
      port, baud rate, reply time-out and station, read once at start
  $XDG_CONFIG_HOME/vexolan/written-settings.tsv
      each value an amplifier accepted from this program, by device and station
  $XDG_CONFIG_HOME/vexolan/window.ini
      the folder the last PDF file was printed into, whether analyses go into the history,
      and the language chosen in the menu
  NAME.samples.csv
      beside a NAME.bod saved after an analysis: its samples, for the tuning

Only one copy runs at a time (a lock file in $XDG_RUNTIME_DIR, else /tmp): a second start
warns and ends, and the running copy comes to the front and opens the second start's FILE.bod.

The manual: man vexolan, and Help -> 主题检索 in the window when the product folder holds no
help file
)";

// Answered before QApplication exists, so that they need no display.
bool AnswerInformationOptions(int argc, char** argv) {
    // The first match wins: "--version --help" prints the version. Other arguments are passed over
    // here and judged later by Qt and ReadStartArguments().
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kHelp, stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("vexolan %s\n", vx::kVersion);
            return true;
        }
    }
    return false;
}

}  // namespace

// The order of the steps matters. Qt takes its own options before the rest are read, the language
// is installed before the first box or window makes its texts, and the lock is tried before the
// main window is built or the channel listens.
int main(int argc, char** argv) {
    if (AnswerInformationOptions(argc, argv)) return 0;
    QApplication app(argc, argv);
    // QApplication::arguments() no longer holds the options Qt took, so whatever still starts with
    // "-" is either --lang or an error.
    const vx::StartArguments start = vx::ReadStartArguments(QApplication::arguments(), QDir::currentPath());
    std::string error;
    // Refused arguments skip the choice and give nullopt, so that they and a bad language name
    // leave through the one exit below.
    const std::optional<vx::Language> language =
        start.error.isEmpty() ? vx::WindowLanguage(start, std::getenv(vx::kLanguageVariable),
                                                   vx::WindowMemory().LanguageName(), error)
                              : std::nullopt;
    if (!language) {
        // start.error is set when the arguments were refused; otherwise the text comes from
        // WindowLanguage().
        const QString message = start.error.isEmpty() ? QString::fromStdString(error) : start.error;
        std::fprintf(stderr, "%s\nTry 'vexolan --help'.\n", qPrintable(message));
        return 1;
    }
    vx::AppOptions options;
    options.language = *language;
    // QApplication keeps only pointers to installed translators, so these must live as long as the
    // windows. As locals declared before the window they are destroyed after it.
    QTranslator ownTexts, qtTexts;
    if (!vx::InstallLanguage(options.language, ownTexts, error)) {
        std::fprintf(stderr, "vexolan: warning: %s; the window stays in Chinese\n", error.c_str());
        // Set back so that the Qt translation below and the tick in the language menu match the
        // texts really shown.
        options.language = vx::Language::Chinese;
    }
    // Qt's own dialogs follow: its English is built in.
    if (options.language == vx::Language::Chinese) vx::InstallQtChinese(qtTexts);
    // Declared before the window, so it outlives it: the lock object is still there while the
    // window is being destroyed.
    vx::InstanceLock lock;
    // These prompts have no owner, as the main window does not exist yet when a second start is
    // refused.
    vx::QtPrompts prompts(nullptr);
    const QString socket = QString::fromStdString(vx::InstanceLock::SocketPath());
    // The warning comes first and the request goes out after it. The request's outcome changes
    // nothing, since this start ends either way.
    if (vx::RefuseSecondStart(lock, prompts)) {
        (void)vx::HandToRunningCopy(socket, start.file, kHandOverMs);
        return 0;
    }
    QApplication::setApplicationName(QStringLiteral("Vexolan"));
    // Lets the desktop match the window to the menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.vexolan.vexolan"));
    QApplication::setFont(vx::SongtiFont());
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(vx::ProgramIcon())));
    vx::MainWindow window(options);
    vx::InstanceChannel channel;
    // Connected before listen(), so that no request can arrive with nobody to take it.
    QObject::connect(&channel, &vx::InstanceChannel::handedOver, &window, &vx::MainWindow::handOver);
    (void)channel.listen(socket);
    // initialise() finds the product folder from which createCommSettingsDialog() reads its
    // settings, so it must come first. Its start-up windows run event loops, in which a request
    // from another start may already arrive.
    window.initialise();
    window.createCommSettingsDialog();
    // What came during the start-up waits for this.
    window.handOver(start.file);
    return app.exec();
}
