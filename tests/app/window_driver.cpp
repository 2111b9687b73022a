// Drives the window through one list of commands of tests/data/cross_front_end.json, as a user
// would, and writes after every command what the window shows, for the web edition's test that
// compares it with what the page shows for the same commands (offscreen platform; QSettings in
// the XDG_CONFIG_HOME the caller gives):
//   window_driver TABLE NAME OUT   the list called NAME of TABLE, what was shown into OUT (JSON)
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineSeries>
#include <QStandardPaths>
#include <QTest>
#include <QTextDocument>
#include <cstdio>
#include <string>

#include "app/application.h"
#include "app/neuron_map_view.h"
#include "app/program.h"

namespace {

// Long enough for the pause after an edit to pass and the edited network to be scored.
constexpr int kPauseMilliseconds = 700;
// How long an edited network's score may take after the pause before the driver gives up on it.
constexpr int kLongestScoreMilliseconds = 3000;
constexpr int kLongestBatchMilliseconds = 60000;
constexpr const char* kUnscored = "Zatím bez hodnocení";

QString Shown(const QWidget* widget, const QString& text) {
  return widget->isHidden() ? QString() : text;
}

// The curve as it is drawn: every line with points, by its name, each point its examples and
// value.
QJsonArray CurveLines(const LearningCurve& curve) {
  QJsonArray lines;
  for (QAbstractSeries* series : curve.View->chart()->series()) {
    const auto* line = qobject_cast<QLineSeries*>(series);
    if (line == nullptr || line->count() == 0 || !line->isVisible()) continue;
    QJsonArray points;
    for (const QPointF& p : line->points()) points.append(QJsonArray{p.x(), p.y()});
    lines.append(QJsonObject{{"name", line->name()}, {"points", points}});
  }
  return lines;
}

QJsonObject WhatIsShown(TavoProgram& program, const QStringList& messages) {
  TFormBase& form = program.FormBase;
  PreviewWindow& view = program.FormNahled;
  const RunSession& session = program.Run.Session();
  QJsonObject shown;
  shown["net"] = form.EditNet->text();
  shown["synapse"] = form.LabelSynapse->text();
  shown["celkem"] = form.LabelCelkem->text();
  shown["demos"] = form.LabelUkazek->text();
  shown["seed"] = view.EditSeminko->text();
  shown["rate"] = view.EditRychlost->text();
  shown["momentum"] = view.EditSetrvacnost->text();
  shown["score"] = view.ChartUceni->LabelSkore->text();
  shown["state"] = view.LabelStav->text();
  shown["note"] = view.LabelHodnoceni->text();
  shown["diagnosis"] = Shown(view.LabelProcNeuci, view.LabelProcNeuci->text());
  shown["fix"] = Shown(view.ButtonNavrh, view.ButtonNavrh->text());
  shown["slider"] = QStringLiteral("%1/%2%3")
                        .arg(view.SliderHistorie->value())
                        .arg(view.SliderHistorie->maximum())
                        .arg(view.SliderHistorie->isEnabled() ? "" : " off");
  shown["buttons"] = QStringLiteral("%1%2%3")
                         .arg(view.ButtonNejlepsi->isEnabled() ? "N" : "-")
                         .arg(view.ButtonPosledni->isEnabled() ? "P" : "-")
                         .arg(view.ButtonPokracovat->isEnabled() ? "K" : "-");
  const RunHistory& current = session.Histories().Current();
  const std::optional<std::size_t> best = current.Best();
  shown["best"] = best ? current.Snapshots()[*best].Examples : -1.0;
  if (view.CheckBoxKroky->isChecked()) {
    QTextDocument lines;
    lines.setHtml(view.PanelKroky->LabelRadky->text());
    shown["step"] = view.PanelKroky->LabelKrok->text();
    shown["stepLines"] = lines.toPlainText();
  }
  // The neurons' maps beside the diagram as painted now, and the selected one's on the
  // playfield (the side of its grid; 0 for none).
  view.ViewSit->grab();
  shown["mapsDrawn"] = view.ViewSit->Diagram.MapsDrawn();
  const NeuronMaps* maps = program.Run.Maps();
  shown["mapOnField"] = !form.PaintBoxMapa->isHidden() && maps != nullptr ? maps->Size : 0;
  shown["curve"] = CurveLines(*view.ChartUceni);
  shown["messages"] = QJsonArray::fromStringList(messages);
  return shown;
}

void Keys(QWidget* widget, std::initializer_list<Qt::Key> keys) {
  for (const Qt::Key key : keys) QTest::keyClick(widget, key);
}

// Gives one command; false for one this driver does not know.
bool Give(TavoProgram& program, const QJsonArray& command) {
  TFormBase& form = program.FormBase;
  PreviewWindow& view = program.FormNahled;
  const QString what = command.at(0).toString();
  const auto text = [&](int i) { return command.at(i).toString(); };
  if (what == "view") {
    program.Pair.RequestView(ViewRequest::Open);
  } else if (what == "link") {
    form.OpenLink(text(1).toStdString());
  } else if (what == "repeat") {
    form.EditNet->setText(text(1));
    view.EditSeminko->setText(text(2));
    view.ButtonOpakovat->click();
  } else if (what == "build") {
    form.EditNet->setText(text(1));
    form.ButtonBuild->click();
  } else if (what == "learn") {
    form.EditPocet->setText(text(1));
    form.ButtonUceni->click();
  } else if (what == "start") {
    form.CheckBoxStart->setChecked(command.at(1).toBool());
  } else if (what == "rule") {
    view.EditRychlost->setText(text(1));
    view.EditSetrvacnost->setText(text(2));
    emit view.EditSetrvacnost->editingFinished();
  } else if (what == "at") {
    view.SliderHistorie->setValue(command.at(1).toInt());
  } else if (what == "best") {
    view.ButtonNejlepsi->click();
  } else if (what == "latest") {
    view.ButtonPosledni->click();
  } else if (what == "continue") {
    view.ButtonPokracovat->click();
  } else if (what == "select") {
    // Down to the first input, across its connection to the first hidden neuron, and Enter (the
    // page's arrows only move to a neuron, and Enter selects it).
    Keys(view.ViewSit, {Qt::Key_Down, Qt::Key_Right, Qt::Key_Right, Qt::Key_Return});
  } else if (what == "weight") {
    // The first hidden neuron's bias, by keys, as the page's test types it.
    Keys(view.ViewSit, {Qt::Key_Down, Qt::Key_Right, Qt::Key_Right, Qt::Key_Return});
    view.ViewSit->EditVaha->setText(text(1));
    QTest::keyClick(view.ViewSit->EditVaha, Qt::Key_Return);
  } else if (what == "undo") {
    // Ctrl+Z in the view, whose shortcut hears only an active window.
    QApplication::setActiveWindow(&view);
    QTest::keyClick(view.ViewSit, Qt::Key_Z, Qt::ControlModifier);
  } else if (what == "pause") {
    // The pause, and on a busy machine a little longer for its score.
    QTest::qWait(kPauseMilliseconds);
    // Still unscored after that is what the window shows (the view closed): compared as such.
    static_cast<void>(QTest::qWaitFor(
        [&] { return view.ChartUceni->LabelSkore->text() != QString::fromUtf8(kUnscored); },
        kLongestScoreMilliseconds));
  } else if (what == "maps") {
    view.CheckBoxMapy->setChecked(command.at(1).toBool());
  } else if (what == "steps") {
    view.CheckBoxKroky->setChecked(command.at(1).toBool());
  } else if (what == "next") {
    view.PanelKroky->ButtonDalsiKrok->click();
  } else if (what == "teach") {
    view.PanelKroky->ButtonNaucit->click();
  } else if (what == "fix") {
    if (!view.ButtonNavrh->isHidden()) view.ButtonNavrh->click();
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: window_driver TABLE NAME OUT\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QFile tableFile(QString::fromLocal8Bit(argv[1]));
  if (!tableFile.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "window_driver: cannot read %s\n", argv[1]);
    return 2;
  }
  const QJsonObject table = QJsonDocument::fromJson(tableFile.readAll()).object();
  const QJsonArray commands = table.value(QString::fromLocal8Bit(argv[2])).toArray();
  if (commands.isEmpty()) {
    std::fprintf(stderr, "window_driver: no commands called %s\n", argv[2]);
    return 2;
  }
  // A message the window would show is kept with what is shown after its command.
  QStringList messages;
  SetMessageSink([&](const QString& message) { messages.append(message); });
  TavoProgram program;
  // Batches begun and ended, so that what is shown is read once every batch given has ended,
  // wherever the window learns it.
  int batchesBegun = 0;
  int batchesEnded = 0;
  QObject::connect(&program.Run, &RunModel::BatchStarting, [&] { ++batchesBegun; });
  QObject::connect(&program.Run, &RunModel::BatchEnded, [&] { ++batchesEnded; });
  program.Show();
  QCoreApplication::processEvents();
  QJsonArray steps;
  for (const QJsonValue& value : commands) {
    const QJsonArray command = value.toArray();
    if (!Give(program, command)) {
      std::fprintf(stderr, "window_driver: unknown command %s\n",
                   command.at(0).toString().toStdString().c_str());
      return 2;
    }
    QCoreApplication::processEvents();
    if (!QTest::qWaitFor([&] { return batchesEnded == batchesBegun; }, kLongestBatchMilliseconds)) {
      std::fprintf(stderr, "window_driver: a batch did not end\n");
      return 1;
    }
    steps.append(WhatIsShown(program, messages));
    messages.clear();
  }
  QFile out(QString::fromLocal8Bit(argv[3]));
  if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(steps).toJson()) < 0) {
    std::fprintf(stderr, "window_driver: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
