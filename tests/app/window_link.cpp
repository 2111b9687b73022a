// Makes and opens links in the window as a user would, for the web edition's test that a link
// goes both ways between the window and the page (offscreen platform; QSettings of its own):
//   window_link make LINK_OUT FILE_OUT   drives the window, copies its link with "Sdílet odkaz"
//                                        and saves the network as "Uložit" does
//   window_link open LINK FILE_OUT       repeats LINK in the window and saves the network
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QStandardPaths>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/application.h"
#include "app/program.h"

namespace {

bool WriteText(const char* fileName, const std::string& text) {
  QFile file(QString::fromLocal8Bit(fileName));
  return file.open(QIODevice::WriteOnly) &&
         file.write(text.data(), static_cast<qint64>(text.size())) ==
             static_cast<qint64>(text.size());
}

// Waits until no batch is under way on the run's batch thread (a link's replay included).
void WaitForTheBatch(RunModel& run) {
  while (run.Batching()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void Learn(TFormBase& form, const char* count) {
  form.EditPocet->setText(QString::fromLatin1(count));
  form.ButtonUceni->click();
  WaitForTheBatch(form.Run);
}

// Commands of every kind the window gives: a seed typed and repeated, batches, the rule typed,
// "Start" checked by hand, a topology typed and built, a weight typed, the view closed.
std::string MakeLink(TavoProgram& program) {
  TFormBase& form = program.FormBase;
  PreviewWindow& view = program.FormNahled;
  program.Pair.RequestView(ViewRequest::Open);
  QCoreApplication::processEvents();
  view.EditSeminko->setText(QStringLiteral("11"));
  view.ButtonOpakovat->click();
  Learn(form, "3000");
  view.EditRychlost->setText(QStringLiteral("0,3"));
  view.EditSetrvacnost->setText(QStringLiteral("0,8"));
  emit view.EditSetrvacnost->editingFinished();
  Learn(form, "2000");
  form.CheckBoxStart->setChecked(true);
  Learn(form, "1500");
  form.EditNet->setText(QStringLiteral("4-7-2"));
  form.ButtonBuild->click();
  Learn(form, "2500");
  std::string error;
  if (!program.Run.Recorded().TypeWeight({1, 2, 3}, "0,375", &error)) return {};
  program.Pair.RequestView(ViewRequest::Close);
  QCoreApplication::processEvents();
  Learn(form, "700");
  program.Pair.RequestView(ViewRequest::Open);
  QCoreApplication::processEvents();
  view.ButtonSdilet->click();
  return QGuiApplication::clipboard()->text().toStdString();
}

}  // namespace

int main(int argc, char** argv) {
  const bool make = argc == 4 && std::strcmp(argv[1], "make") == 0;
  const bool open = argc == 4 && std::strcmp(argv[1], "open") == 0;
  if (!make && !open) {
    std::fprintf(stderr, "usage: window_link make LINK_OUT FILE_OUT | open LINK FILE_OUT\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  // A message the window would show is told here and fails the run, instead of waiting for a
  // click.
  bool told = false;
  SetMessageSink([&](const QString& message) {
    std::fprintf(stderr, "window_link: %s\n", message.toStdString().c_str());
    told = true;
  });
  TavoProgram program;
  program.Show();
  QCoreApplication::processEvents();
  if (make) {
    const std::string link = MakeLink(program);
    if (link.empty() || !WriteText(argv[2], link + "\n")) {
      std::fprintf(stderr, "window_link: no link made\n");
      return 1;
    }
  } else {
    program.FormBase.OpenLink(argv[2]);
    WaitForTheBatch(program.Run);
  }
  if (told) return 1;
  program.Run.Session().Save(argv[3]);
  return 0;
}
