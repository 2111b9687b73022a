// What both window test files share: the program with its run and both windows, made afresh
// for every test with settings of its own, and the messages it would have shown.
#pragma once

#include <gtest/gtest.h>

#include <QSettings>
#include <QStringList>
#include <QTest>
#include <memory>

#include "app/application.h"
#include "app/file_dialog.h"
#include "app/program.h"

class ProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    SetMessageSink([this](const QString& message) { messages.append(message); });
    QSettings(QSettings::UserScope, "TavoMove", "TavoMove").clear();
    MakeProgram();
  }
  void TearDown() override {
    program.reset();
    SetMessageSink({});
    SetDialogRunner({});
  }

  // Makes the program as main() does and shows it.
  void MakeProgram() {
    program = std::make_unique<TavoProgram>();
    form = &program->FormBase;
    program->Show();
  }
  // Ends the program as closing it would, without asking the windows.
  void EndProgram() {
    program.reset();
    form = nullptr;
  }

  PreviewWindow& Window() { return program->FormNahled; }
  static void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

  std::unique_ptr<TavoProgram> program;
  TFormBase* form = nullptr;
  QStringList messages;
};
