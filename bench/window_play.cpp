// Plays in the window for a while with the network view open, the steering field and the
// neurons' maps on and a hidden neuron's map on the playfield, as a learner would watch it, and
// counts the play ticks that came late: a tick is missed when the gap to the one before spans a
// whole interval more (the page's own count, web/src/main.ts).
//   build/bench/tavo_window_play [SECONDS=60] [TOPOLOGY=4-64-64-2]
// Offscreen; its settings go to a folder of its own.
#include <QApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/program.h"

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
  const std::string topology = argc > 2 ? argv[2] : "4-64-64-2";
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  TavoProgram program;
  program.Show();
  program.Pair.RequestView(ViewRequest::Open);
  PreviewWindow& view = program.FormNahled;
  TFormBase& form = program.FormBase;
  form.EditNet->setText(QString::fromStdString(topology));
  form.ButtonBuildClick(form.ButtonBuild);
  view.CheckBoxPole->setChecked(true);
  view.CheckBoxMapy->setChecked(true);
  view.ViewSit->Select({DiagramItem::Kind::Neuron, 1, 0, -1});

  constexpr qint64 kTick = 50;
  QElapsedTimer clock;
  qint64 last = -1;
  qint64 longest = 0;
  long ticks = 0;
  long missed = 0;
  QObject::connect(&program.Run, &RunModel::Ticked, [&] {
    const qint64 now = clock.elapsed();
    if (last >= 0) {
      const qint64 gap = now - last;
      longest = std::max(longest, gap);
      if (gap >= 2 * kTick) missed += static_cast<long>(gap / kTick) - 1;
    }
    last = now;
    ++ticks;
  });
  clock.start();
  QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
  QApplication::exec();
  std::printf(
      "window play, %s, view open with the steering field and the maps, %d s: %ld ticks, "
      "%ld missed, longest gap %lld ms\n",
      topology.c_str(), seconds, ticks, missed, static_cast<long long>(longest));
  return 0;
}
