#pragma once
// Operator messages and captions of the windows.
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <cstring>
#include <span>
#include <string>

#include "files/writtenstore.h"
#include "link/messages.h"
#include "platform/filemessages.h"
#include "platform/translatable.h"

namespace vx {

// Translated where they are used: the operator's language is installed after static initialisation.
inline QString Tr(const char* text) { return QCoreApplication::translate(kTextContext, text); }

inline QString WarningTitle() { return Tr(QT_TRANSLATE_NOOP("vx", "警告")); }
inline QString SecondStartRefused() { return Tr(QT_TRANSLATE_NOOP("vx", "本程序不能进行二重启动！！")); }
inline QString ExtensionWarning() { return Tr(QT_TRANSLATE_NOOP("vx", "文件无法打开。\n扩展名不是BOD。")); }
inline QString CloseQuestion() { return Tr(QT_TRANSLATE_NOOP("vx", "结束程序时分析结果未保存。\n保存吗？")); }
inline QString NoResonance() {
    return Tr(QT_TRANSLATE_NOOP("vx", "所显示的结果中没有共振点（比两侧高出 3 dB 以上的增益峰值）。"));
}
// The tuning workbench's added curves and its chart export.
inline QString CurveExtensionWarning() {
    return Tr(QT_TRANSLATE_NOOP("vx", "文件无法打开。\n扩展名不是BOD或CSV。"));
}
inline QString ChartExtensionWarning() {
    return Tr(QT_TRANSLATE_NOOP("vx", "图表无法导出。\n扩展名不是PNG、SVG或PDF。"));
}
inline QString PrinterUnusable() { return Tr(QT_TRANSLATE_NOOP("vx", "打印机无法使用。")); }
// After the device path beside the port list in the communication settings.
inline QString DeviceExists() { return Tr(QT_TRANSLATE_NOOP("vx", "（存在）")); }
inline QString DeviceMissing() { return Tr(QT_TRANSLATE_NOOP("vx", "（不存在）")); }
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
    return Tr(QT_TRANSLATE_NOOP("vx", "没有找到可以显示帮助的程序。\n帮助文件：%1")).arg(path);
}
// The system's reason on a second line, so the operator can tell a read-only folder from a
// full disk.
inline QString CannotCreateFile(const QString& path, const std::string& reason) {
    const std::string first = CannotCreateFileText(path.toStdString());
    return QString::fromStdString(reason.empty() ? first : first + "\n" + reason);
}
// Opening a .bod whose samples file cannot be taken: the result opens without it.
inline QString SamplesOfAnotherResult(const QString& path) {
    return Tr(QT_TRANSLATE_NOOP("vx", "旁边的采样文件不属于此结果，未采用。\n%1")).arg(path);
}
// The reader's reason names the file.
inline QString SamplesUnreadable(const std::string& reason) {
    return Tr(QT_TRANSLATE_NOOP("vx", "旁边的采样文件无法读取，未采用。\n%1"))
        .arg(QString::fromStdString(reason));
}
// The parameters by the names the window's lists give them, in the order of WrittenParameter.
inline constexpr const char* kParameterNames[kWrittenParameterCount] = {
    QT_TRANSLATE_NOOP("vx", "陷波滤波器１频率"),   QT_TRANSLATE_NOOP("vx", "陷波滤波器２频率"),
    QT_TRANSLATE_NOOP("vx", "陷波滤波器１衰减量"), QT_TRANSLATE_NOOP("vx", "陷波滤波器２衰减量"),
    QT_TRANSLATE_NOOP("vx", "反共振频率０"),       QT_TRANSLATE_NOOP("vx", "反共振频率１"),
    QT_TRANSLATE_NOOP("vx", "反共振频率２"),       QT_TRANSLATE_NOOP("vx", "反共振频率３")};
inline QString ParameterName(WrittenParameter parameter) {
    return Tr(kParameterNames[static_cast<int>(parameter)]);
}
struct AcceptedWrite {
    WrittenParameter parameter;
    double value;  // Hz or dB, as the amplifier takes it
};
// The amplifier's answer to writes it took, with a line for each: the parameter and its value as
// the amplifier holds it (the anti-resonances to 0.1 Hz).
inline QString WriteDoneText(std::span<const AcceptedWrite> writes) {
    QStringList lines{Tr(kMsgWriteDone)};
    for (const AcceptedWrite& w : writes) {
        const bool depth =
            w.parameter == WrittenParameter::Notch1Depth || w.parameter == WrittenParameter::Notch2Depth;
        const int decimals = w.parameter >= WrittenParameter::AntiRes0 ? 1 : 0;
        const QString value =
            QString::number(w.value, 'f', decimals) + (depth ? QStringLiteral(" dB") : QStringLiteral(" Hz"));
        lines << Tr(QT_TRANSLATE_NOOP("vx", "%1：%2")).arg(ParameterName(w.parameter), value);
    }
    return lines.join(QLatin1Char('\n'));
}
// The amplifier took the value; only the note of it for the tuning is missing.
inline QString WriteNotRecorded(const std::string& reason) {
    return Tr(QT_TRANSLATE_NOOP("vx", "参数已写入，但写入的设定无法记录。\n%1"))
        .arg(QString::fromStdString(reason));
}

inline constexpr const char* kTitle = "Vexolan";
// The caption of a result not saved yet, and the name it is printed under.
inline constexpr const char* kNewResultName = "newname.bod";
inline constexpr const char* kCaptionPrefix = "Vexolan - ";
// A history entry shown or exported: the name of the Bode diagram file it would be.
inline std::string HistoryEntryName(long long id) { return "history-" + std::to_string(id) + ".bod"; }

}  // namespace vx
