#pragma once
// Operator messages and captions of the windows.
#include <QString>
#include <QStringList>
#include <cstring>
#include <span>
#include <string>

#include "files/writtenstore.h"
#include "link/messages.h"
#include "platform/filemessages.h"

namespace vx {

inline const QString kWarningTitle = QStringLiteral("警告");
inline const QString kSecondStartRefused = QStringLiteral("本程序不能进行二重启动！！");
inline const QString kExtensionWarning = QStringLiteral("文件无法打开。\n扩展名不是BOD。");
inline const QString kCloseQuestion = QStringLiteral("结束程序时分析结果未保存。\n保存吗？");
inline const QString kNoResonance =
    QStringLiteral("所显示的结果中没有共振点（比两侧高出 3 dB 以上的增益峰值）。");
// The tuning workbench's added curves and its chart export.
inline const QString kCurveExtensionWarning = QStringLiteral("文件无法打开。\n扩展名不是BOD或CSV。");
inline const QString kChartExtensionWarning = QStringLiteral("图表无法导出。\n扩展名不是PNG、SVG或PDF。");
inline const QString kPrinterUnusable = QStringLiteral("打印机无法使用。");
// After the device path beside the port list in the communication settings.
inline const QString kDeviceExists = QStringLiteral("（存在）");
inline const QString kDeviceMissing = QStringLiteral("（不存在）");
inline QString CannotOpenFile(const QString& path) {
    return QString::fromStdString(CannotOpenFileText(path.toStdString()));
}
// The line after the port message: the device the port name led to (the name itself when it led
// nowhere) and the system's reason where it gave one, as vexolan-cli names them.
inline QString PortFailureLine(const std::string& device, const std::string& portName, int error) {
    const std::string where = device.empty() ? portName : device;
    return QString::fromStdString(error == 0 ? where : where + ": " + std::strerror(error));
}
// Help's file is there, but the desktop has no program that shows it.
inline QString NoViewerFor(const QString& path) {
    return QStringLiteral("没有找到可以显示帮助的程序。\n帮助文件：") + path;
}
// The system's reason on a second line, so the operator can tell a read-only folder from a
// full disk.
inline QString CannotCreateFile(const QString& path, const std::string& reason) {
    const std::string first = CannotCreateFileText(path.toStdString());
    return QString::fromStdString(reason.empty() ? first : first + "\n" + reason);
}
// Opening a .bod whose samples file cannot be taken: the result opens without it.
inline QString SamplesOfAnotherResult(const QString& path) {
    return QStringLiteral("旁边的采样文件不属于此结果，未采用。\n") + path;
}
// The reader's reason names the file.
inline QString SamplesUnreadable(const std::string& reason) {
    return QStringLiteral("旁边的采样文件无法读取，未采用。\n") + QString::fromStdString(reason);
}
// The parameters by the names the window's lists give them, in the order of WrittenParameter.
inline const QString kParameterNames[kWrittenParameterCount] = {
    QStringLiteral("陷波滤波器１频率"),   QStringLiteral("陷波滤波器２频率"),
    QStringLiteral("陷波滤波器１衰减量"), QStringLiteral("陷波滤波器２衰减量"),
    QStringLiteral("反共振频率０"),       QStringLiteral("反共振频率１"),
    QStringLiteral("反共振频率２"),       QStringLiteral("反共振频率３")};
struct AcceptedWrite {
    WrittenParameter parameter;
    double value;  // Hz or dB, as the amplifier takes it
};
// The amplifier's answer to writes it took, with a line for each: the parameter and its value as
// the amplifier holds it (the anti-resonances to 0.1 Hz).
inline QString WriteDoneText(std::span<const AcceptedWrite> writes) {
    QStringList lines{QString::fromUtf8(kMsgWriteDone)};
    for (const AcceptedWrite& w : writes) {
        const bool depth =
            w.parameter == WrittenParameter::Notch1Depth || w.parameter == WrittenParameter::Notch2Depth;
        const int decimals = w.parameter >= WrittenParameter::AntiRes0 ? 1 : 0;
        lines << kParameterNames[static_cast<int>(w.parameter)] + QStringLiteral("：") +
                     QString::number(w.value, 'f', decimals) +
                     (depth ? QStringLiteral(" dB") : QStringLiteral(" Hz"));
    }
    return lines.join(QLatin1Char('\n'));
}
// The amplifier took the value; only the note of it for the tuning is missing.
inline QString WriteNotRecorded(const std::string& reason) {
    return QStringLiteral("参数已写入，但写入的设定无法记录。\n") + QString::fromStdString(reason);
}

inline constexpr const char* kTitle = "Vexolan";
// The caption of a result not saved yet, and the name it is printed under.
inline constexpr const char* kNewResultName = "newname.bod";
inline constexpr const char* kCaptionPrefix = "Vexolan - ";
// A history entry shown or exported: the name of the Bode diagram file it would be.
inline std::string HistoryEntryName(long long id) { return "history-" + std::to_string(id) + ".bod"; }

}  // namespace vx
