// English installed for one test, as `--lang en` installs it: the windows made while it lives
// speak English, and the next test finds Chinese again.
#pragma once
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTranslator>
#include <string>

#include "platform/language.h"

namespace vx::test {

class InEnglish : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(InstallLanguage(Language::English, translator_, error)) << error;
    }
    void TearDown() override { QCoreApplication::removeTranslator(&translator_); }

private:
    QTranslator translator_;
};

}  // namespace vx::test
