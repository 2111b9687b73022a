// Times the painting of the network diagram into an image, offscreen. The view repaints at every
// play tick and every shown step of a batch, so 4-64-64-2 must paint in under 10 ms.
//   build/bench/tavo_view_bench --benchmark_filter=4-64-64-2
// "learning": every weight changes sign before every paint, so every line is drawn anew (the step
// of a batch); "tick": only the outputs change, as in play. TickWithTheViewOpen times a whole play
// tick of the program with the network view open, a history of a hundred batches behind it and
// the steering field on: the tick, the diagram's and the playfield's repaints.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <string>

#include "app/network_view.h"
#include "app/program.h"
#include "engine/network.h"

namespace {

enum class Change { Learning, Tick };
enum class Pointer { Away, OnNeuron, Focused };

struct Case {
  const char* topology;
  Change change;
  Pointer pointer;
  int width;
  int height;
};

// Paints a network of `c.topology` with its weights drawn from seed 1 into an image of the
// view's size as the window opens (or larger).
void PaintDiagram(benchmark::State& state, const Case& c) {
  WeightStream weights(1);
  TAVO_NETWORK network;
  network.Build(c.topology, weights);
  double inputs[4] = {0.164204, 0.328407, 0.656814, 0.082102};
  network.ComputeValues(inputs, 4);
  NetworkDiagram diagram;
  diagram.SetNetwork(&network);
  diagram.SetNames({"X", "Y", "Xp", "Yp"}, {"dX", "dY"});
  QImage image(c.width, c.height, QImage::Format_ARGB32_Premultiplied);
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(11);
  const auto paint = [&] {
    QPainter painter(&image);
    painter.setFont(font);
    diagram.Paint(painter, QRectF(image.rect()));
  };
  paint();
  const DiagramItem neuron{DiagramItem::Kind::Neuron, 1, 2, -1};
  if (c.pointer == Pointer::OnNeuron) diagram.SetHover(neuron, diagram.NeuronCentre(1, 2));
  if (c.pointer == Pointer::Focused) diagram.SetFocus(neuron);
  for (auto _ : state) {
    if (c.change == Change::Learning) {
      // Every weight changes sign, so that every line is drawn anew, as when a step of learning
      // moves the weights enough to change how their lines look.
      for (std::int32_t l = 1; l < network.LayerCount; ++l) {
        const TAVO_LAYER& layer = network.Layers[l];
        for (std::int32_t j = 0; j < layer.NeuronCount; ++j) {
          for (std::int32_t k = 0; k < layer.Neurons[j].InputCount; ++k) {
            layer.Neurons[j].Weights[k] = -layer.Neurons[j].Weights[k];
          }
        }
      }
    } else {
      inputs[0] = 1.0 - inputs[0];
      network.ComputeValues(inputs, 4);
    }
    paint();
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["lines"] = diagram.ShownConnections();
}

// A play tick with the view open, the steering field on (unless NOFIELD is set), and with `maps`
// the neurons' maps on too, a hidden neuron's over the playfield.
void TickWithTheViewOpen(benchmark::State& state, const std::string& topology, bool maps) {
  TavoProgram program;
  program.FormBase.Timer->stop();
  program.FormBase.show();
  program.Pair.RequestView(ViewRequest::Open);
  program.FormNahled.CheckBoxPole->setChecked(qEnvironmentVariableIsEmpty("NOFIELD"));
  program.FormBase.EditNet->setText(QString::fromStdString(topology));
  program.FormBase.ButtonBuildClick(program.FormBase.ButtonBuild);
  program.FormBase.EditPocet->setText(QStringLiteral("200"));
  for (int batch = 0; batch < 100; ++batch) {
    program.FormBase.ButtonUceniClick(program.FormBase.ButtonUceni);
  }
  program.FormBase.Timer->stop();
  // The switch outlasts the program: set either way.
  program.FormNahled.CheckBoxMapy->setChecked(maps);
  if (maps) program.FormNahled.ViewSit->Select({DiagramItem::Kind::Neuron, 1, 2, -1});
  QCoreApplication::processEvents();
  for (auto _ : state) {
    program.FormBase.TimerTimer(program.FormBase.Timer);
    // The repaints the tick asked for.
    QCoreApplication::processEvents();
  }
  state.counters["snapshots"] =
      static_cast<double>(program.Run.Session().Histories().Current().Snapshots().size());
  state.counters["maps"] = static_cast<double>(program.Run.MapsVersion());
}

}  // namespace

int main(int argc, char** argv) {
  // Painting needs no screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The windows keep their settings aside, not in the user's.
  QTemporaryDir settings;
  qputenv("XDG_CONFIG_HOME", settings.path().toUtf8());
  QApplication app(argc, argv);
  const struct {
    const char* name;
    Case c;
  } cases[] = {
      {"4-5-2/learning", {"4-5-2", Change::Learning, Pointer::Away, 740, 360}},
      {"4-64-64-2/learning", {"4-64-64-2", Change::Learning, Pointer::Away, 740, 360}},
      {"4-64-64-2/learning/card", {"4-64-64-2", Change::Learning, Pointer::OnNeuron, 740, 360}},
      {"4-64-64-2/learning/focus", {"4-64-64-2", Change::Learning, Pointer::Focused, 740, 360}},
      {"4-64-64-2/learning/1600x900", {"4-64-64-2", Change::Learning, Pointer::Away, 1600, 900}},
      {"4-64-64-2/tick", {"4-64-64-2", Change::Tick, Pointer::Away, 740, 360}},
      {"4-1000-1000-2/learning", {"4-1000-1000-2", Change::Learning, Pointer::Away, 740, 360}},
  };
  for (const auto& entry : cases) {
    benchmark::RegisterBenchmark((std::string("PaintDiagram/") + entry.name).c_str(), PaintDiagram,
                                 entry.c)
        ->Unit(benchmark::kMillisecond);
  }
  for (const char* topology : {"4-5-2", "4-64-64-2"}) {
    for (const bool maps : {false, true}) {
      benchmark::RegisterBenchmark(
          (std::string("TickWithTheViewOpen/") + topology + (maps ? "/maps" : "")).c_str(),
          TickWithTheViewOpen, std::string(topology), maps)
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
