/*
 * Installs the translator by pointer: the application does not own it, so the caller keeps
 * `translator` alive while it is in use.
 */
#include "app/qttranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace vx {

bool InstallQtChinese(QTranslator& translator) {
    if (!translator.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    return QCoreApplication::installTranslator(&translator);
}

}  // namespace vx
