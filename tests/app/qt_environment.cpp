// The application object for the whole test binary, under the offscreen platform, with Qt's
// Czech texts as the program loads them, and the settings that the windows keep in a folder of
// its own instead of the user's.
#include <gtest/gtest.h>

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>

#include "app/application.h"

namespace {

class QtEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<TavoApplication>(argc, argv);
    EXPECT_TRUE(LoadQtTranslations()) << "qt6-translations-l10n is not installed";
    QStandardPaths::setTestModeEnabled(true);
    settings_ = std::make_unique<QTemporaryDir>();
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
      QSettings::setPath(format, QSettings::UserScope, settings_->path());
    }
  }
  void TearDown() override {
    app_.reset();
    settings_.reset();
  }

 private:
  std::unique_ptr<TavoApplication> app_;
  std::unique_ptr<QTemporaryDir> settings_;
};

testing::Environment* const kQt = testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
