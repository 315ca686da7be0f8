#pragma once
// Qt's own texts (file and print dialogs, their questions and buttons) in Chinese, as the
// window's own are.
class QTranslator;

namespace vx {

// Loads Qt's Chinese translation into `translator` and installs it in the application,
// whatever the user's locale: the window is Chinese in any case. Number and date formats stay
// the locale's. False when the translation is not installed; Qt's texts then stay English.
bool InstallQtChinese(QTranslator& translator);

}  // namespace vx
