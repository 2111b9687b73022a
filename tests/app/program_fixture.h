// What both window test files share: the program with its run and both windows, made afresh
// for every test with settings of its own, and the messages it would have shown.
#pragma once

#include <gtest/gtest.h>

#include <QProgressDialog>
#include <QSettings>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <functional>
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

  // Makes the program as main() does and shows it, with the network view once the main window
  // is on the screen when the view was open when the program last ended.
  void MakeProgram() {
    program = std::make_unique<TavoProgram>();
    form = &program->FormBase;
    program->Show();
    if (PreviewWindow::WasOpen()) {
      EXPECT_TRUE(QTest::qWaitFor([this] { return program->FormNahled.IsOpen(); }, 5000));
    }
  }
  // Ends the program as closing it would, without asking the windows.
  void EndProgram() {
    program.reset();
    form = nullptr;
  }

  // Runs a long batch from "Učení" and calls `during` once, while its progress shows; then cancels
  // the batch, or with `cancel` false leaves it to `during` to end it within ten seconds. Returns
  // whether `during` was called.
  bool DuringALongBatch(const std::function<void()>& during, bool cancel = true) {
    form->Timer->stop();
    form->EditPocet->setText("99999999999");
    bool called = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = form->findChild<QProgressDialog*>();
      if (dialog == nullptr || !dialog->isVisible()) return;
      if (!called) {
        called = true;
        during();
        return;
      }
      if (cancel) dialog->cancel();
    });
    poll.start(150);
    QTimer stuck;
    stuck.setSingleShot(true);
    QObject::connect(&stuck, &QTimer::timeout, [this] {
      if (auto* dialog = form->findChild<QProgressDialog*>()) dialog->cancel();
      ADD_FAILURE() << "the batch did not end";
    });
    stuck.start(10000);
    LearnToTheEnd();
    return called;
  }

  // Gives "Učení" as its handler does and waits until the batch, learned on the run's batch
  // thread, has ended and the commands that waited for it have run.
  void LearnToTheEnd() {
    form->ButtonUceniClick(form->ButtonUceni);
    WaitForTheBatch();
  }
  // Waits for the end of a batch under way, if any.
  void WaitForTheBatch() {
    if (!program->Run.Batching()) return;
    EXPECT_TRUE(QTest::qWaitFor([this] { return !program->Run.Batching(); }, 30000));
  }

  PreviewWindow& Window() { return program->FormNahled; }
  // Clicks `widget`, and waits for a batch the click began to end.
  void Click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton);
    WaitForTheBatch();
  }

  std::unique_ptr<TavoProgram> program;
  TFormBase* form = nullptr;
  QStringList messages;
};
