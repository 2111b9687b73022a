// The second window: opening and closing it, the live diagram, the learning curve, the steering
// field and the run seed.
#include "app/preview_window.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QFile>
#include <QHelpEvent>
#include <QImage>
#include <QLegend>
#include <QLegendMarker>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <QWindow>
#include <QXmlStreamReader>
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/application.h"
#include "app/lesson_form.h"
#include "app/main_window.h"
#include "app/neuron_map_view.h"
#include "app/steering_field.h"
#include "fields/field_codec.h"
#include "run/curve_file.h"
#include "run/lesson.h"
#include "run/messages.h"
#include "run/recipe.h"
#include "run/view_texts.h"
#include "storage/code_export.h"
#include "storage/onnx_model.h"
#include "tests/app/program_fixture.h"
#include "tests/network_weights.h"

namespace {

using Kind = DiagramItem::Kind;

class Preview : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    // Ticks come when a test makes them.
    form->Timer->stop();
  }
  void Reopen() {
    EndProgram();
    MakeProgram();
    form->Timer->stop();
  }
  NetworkDiagram& Diagram() { return Window().ViewSit->Diagram; }
  // The view open or closed, and "Náhled sítě" saying the same.
  ::testing::AssertionResult ViewIs(bool open) {
    if (Window().isVisible() != open) {
      return ::testing::AssertionFailure() << "the view is " << (open ? "closed" : "open");
    }
    if (form->ButtonNahled->isChecked() != open) {
      return ::testing::AssertionFailure() << "the button says " << (open ? "closed" : "open");
    }
    return ::testing::AssertionSuccess();
  }
  void Open() {
    if (!Window().IsOpen()) form->ButtonNahledClick(form->ButtonNahled);
    QCoreApplication::processEvents();
  }
  // Learns a batch; no tick follows it until a test makes one.
  void Learn() {
    Click(form->ButtonUceni);
    form->Timer->stop();
  }
  // Rests the pointer on the diagram at `at`.
  void Hover(const QPointF& at) {
    NetworkView* view = Window().ViewSit;
    QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QCoreApplication::processEvents();
  }
  QStringList Card() { return Diagram().CardLines(Diagram().Hover()); }
  // A value as the view writes it, with a decimal comma.
  static QString Real(double value) { return QString::fromStdString(ShownReal(value)); }
};

TEST_F(Preview, F2AndTheButtonOpenAndCloseTheWindow) {
  EXPECT_TRUE(ViewIs(false));
  // F2 reaches the program through whichever of its windows is active.
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  QTest::keyClick(form, Qt::Key_F2);
  EXPECT_TRUE(ViewIs(true));
  EXPECT_EQ(Window().windowTitle(), QString::fromUtf8("TavoMove – náhled sítě"));
  EXPECT_NE(Window().minimumSize(), Window().maximumSize());

  // F2 in the second window closes it, as does its own close button.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
  QTest::keyClick(&Window(), Qt::Key_F2);
  EXPECT_TRUE(ViewIs(false));
  Click(form->ButtonNahled);
  EXPECT_TRUE(ViewIs(true));
  Window().close();
  EXPECT_FALSE(form->ButtonNahled->isChecked());
  Click(form->ButtonNahled);
  EXPECT_TRUE(Window().isVisible());
  Click(form->ButtonNahled);
  EXPECT_FALSE(Window().isVisible());

  // Closing the main window ends the program, also while the second one is open.
  Click(form->ButtonNahled);
  QSignalSpy last(qApp, &QGuiApplication::lastWindowClosed);
  QTimer close;
  close.setSingleShot(true);
  QObject::connect(&close, &QTimer::timeout, [this] { form->close(); });
  close.start(0);
  QTimer hung;
  hung.setSingleShot(true);
  QObject::connect(&hung, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  hung.start(5000);
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_EQ(last.size(), 1);
  EXPECT_TRUE(messages.isEmpty());
}

TEST_F(Preview, RemembersWhetherItWasOpen) {
  Open();
  Reopen();
  EXPECT_TRUE(ViewIs(true));
  form->ButtonNahledClick(form->ButtonNahled);
  Reopen();
  EXPECT_TRUE(ViewIs(false));
}

TEST_F(Preview, CardsShowTheFiguresOfANeuronAndOfAnInput) {
  form->EditNet->setText("2-1");
  Click(form->ButtonBuild);
  TAVO_NETWORK& network = form->Trainer.MainNetwork;
  TAVO_NEURON& output = network.Layers[1].Neurons[0];
  output.Weights[0] = -1.5;
  output.Weights[1] = 2.0;
  output.BiasWeight = 0.25;
  output.Net = 0.5;
  output.Output = 0.75;
  output.Delta = 0.125;
  network.Layers[0].Neurons[1].Output = 0.7;
  Open();
  Hover(Diagram().NeuronCentre(1, 0));
  EXPECT_EQ(Card(),
            QStringList({"Neuron 1-0 (dX)", "Práh (bias): 0,25", "Net: 0,5",
                         QString::fromUtf8("Výstup: 0,75"), "Delta: 0,125",
                         QString::fromUtf8("Vstupní váhy (2):"), "   z 0-0: -1,5", "   z 0-1: 2"}));
  Hover(Diagram().NeuronCentre(0, 1));
  EXPECT_EQ(Card(), QStringList({"Neuron 0-1 (Y-Yp)", QString::fromUtf8("Vstupní hodnota: 0,7")}));
  // Away from every neuron and connection there is no card.
  Hover(QPointF(2, 2));
  EXPECT_TRUE(Card().isEmpty());
}

TEST_F(Preview, DiagramFollowsTicksAndBatches) {
  Open();
  NetworkView* view = Window().ViewSit;
  TAVO_NETWORK& network = form->Trainer.MainNetwork;
  Hover(Diagram().NeuronCentre(2, 0));
  ASSERT_EQ(Diagram().Hover(), (DiagramItem{Kind::Neuron, 2, 0, -1}));

  // The pointer rests while play goes on: each tick's output shows.
  MoveTrainer& t = form->Trainer;
  for (const double targetX : {600.0, 0.0}) {
    t.At.AgentX = t.At.AgentY = 300.0;
    t.At.TargetX = targetX;
    t.At.TargetY = 300.0;
    const int paints = view->PaintCount();
    form->TimerTimer(form->Timer);
    QCoreApplication::processEvents();
    EXPECT_GT(view->PaintCount(), paints);
    EXPECT_TRUE(
        Card().contains(QString::fromUtf8("Výstup: ") + Real(network.Layers[2].Neurons[0].Output)));
  }

  // On a connection through a batch: its new weight and momentum term.
  const QPointF from = Diagram().NeuronCentre(0, 0);
  const QPointF to = Diagram().NeuronCentre(1, 0);
  Hover(from + (to - from) / 3.0);
  ASSERT_EQ(Diagram().Hover(), (DiagramItem{Kind::Connection, 1, 0, 0}));
  const TAVO_NEURON& neuron = network.Layers[1].Neurons[0];
  const double before = neuron.Weights[0];
  const int paints = view->PaintCount();
  Click(form->ButtonUceni);
  QCoreApplication::processEvents();
  EXPECT_GT(view->PaintCount(), paints);
  EXPECT_NE(neuron.Weights[0], before);
  EXPECT_EQ(Card(),
            QStringList({QString::fromUtf8("Spojení: neuron 0-0 (X) → neuron 1-0"),
                         QString::fromUtf8("Váha: ") + Real(neuron.Weights[0]),
                         QString::fromUtf8("Momentový člen: ") + Real(neuron.DeltaWeights[0])}));
}

TEST_F(Preview, LargeNetworkShowsItsStrongestConnectionsAndTheFocusedNeuronsAll) {
  form->EditNet->setText("4-64-64-2");
  Click(form->ButtonBuild);
  TAVO_NETWORK& network = form->Trainer.MainNetwork;
  // Neuron 1-5's connections are the weakest of all, one of layer 2 the strongest.
  for (int k = 0; k < 4; ++k) network.Layers[1].Neurons[5].Weights[k] = 1e-6;
  for (int j = 0; j < 64; ++j) network.Layers[2].Neurons[j].Weights[5] = -1e-6;
  network.Layers[2].Neurons[7].Weights[9] = 50.0;
  Open();
  // Tall enough for every neuron.
  Window().resize(760, 1400);
  QCoreApplication::processEvents();
  NetworkView* view = Window().ViewSit;
  view->repaint();
  ASSERT_GE(Diagram().NeuronCentre(2, 63).x(), 0.0) << view->height();
  // 4 x 64 + 64 x 64 + 64 x 2 connections.
  EXPECT_EQ(Diagram().TotalConnections(), 4480);
  EXPECT_EQ(Diagram().ShownConnections(), 1000);
  EXPECT_EQ(Diagram().ConnectionsCaption(),
            QString::fromUtf8("Spojení: 1 000 nejsilnějších z 4 480"));
  EXPECT_TRUE(Diagram().IsDrawn({Kind::Connection, 2, 7, 9}));
  const auto neuronsConnectionsDrawn = [&](bool drawn) {
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(Diagram().IsDrawn({Kind::Connection, 1, 5, k}), drawn) << k;
    }
    for (int j = 0; j < 64; ++j) {
      EXPECT_EQ(Diagram().IsDrawn({Kind::Connection, 2, j, 5}), drawn) << j;
    }
  };
  neuronsConnectionsDrawn(false);

  const QPoint centre = Diagram().NeuronCentre(1, 5).toPoint();
  QTest::mouseClick(view, Qt::LeftButton, {}, centre);
  view->repaint();
  EXPECT_EQ(Diagram().Focus(), (DiagramItem{Kind::Neuron, 1, 5, -1}));
  neuronsConnectionsDrawn(true);
  EXPECT_EQ(Diagram().ShownConnections(), 1000);

  QTest::mouseClick(view, Qt::LeftButton, {}, centre);
  view->repaint();
  EXPECT_EQ(Diagram().Focus().What, Kind::None);
  neuronsConnectionsDrawn(false);
}

TEST_F(Preview, EveryShapeOfNetworkIsDrawnAndCounted) {
  Open();
  struct Shape {
    std::string topology;
    const char* caption;
  };
  std::string thirtyLayers = "3";
  for (int l = 1; l < 30; ++l) thirtyLayers += "-3";
  const Shape shapes[] = {
      {"2-3-1", "Spojení: všech 9"},
      {"1-1", "Spojení: všech 1"},
      // 24 of the 30 layers are drawn, the first and the last twelve: 22 x 9 of 29 x 9.
      {thirtyLayers, "Spojení: 198 z 261, všechna mezi zobrazenými neurony"},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.topology);
    form->EditNet->setText(QString::fromStdString(shape.topology));
    Click(form->ButtonBuild);
    Window().ViewSit->repaint();
    EXPECT_EQ(Diagram().ConnectionsCaption(), QString::fromUtf8(shape.caption));
  }
  // A layer far taller than the view: its first neurons, and their connections.
  form->EditNet->setText("1-100000-1");
  Click(form->ButtonBuild);
  Window().ViewSit->repaint();
  EXPECT_TRUE(Diagram().ConnectionsCaption().endsWith(
      QString::fromUtf8(" z 200 000, všechna mezi zobrazenými neurony")))
      << Diagram().ConnectionsCaption().toStdString();
  EXPECT_LE(Diagram().ShownConnections(), 2 * NetworkDiagram::kMaxNeurons);
  EXPECT_GE(Diagram().NeuronCentre(1, 0).x(), 0.0);
  EXPECT_LT(Diagram().NeuronCentre(1, NetworkDiagram::kMaxNeurons).x(), 0.0);
  EXPECT_TRUE(messages.isEmpty());
}

TEST_F(Preview, CurveGainsAPointPerBatchAndRestartsOnBuildAndLoad) {
  Open();
  const LearningCurve& curve = *Window().ChartUceni;
  const auto examples = [&curve] {
    std::vector<double> x;
    for (const CurvePoint& p : curve.Points()) x.push_back(p.Examples);
    return x;
  };
  // The network as built, before it learned anything.
  EXPECT_EQ(examples(), std::vector<double>({0.0}));
  // "Start" is checked: the batch starts the network afresh, and a new curve with it, from the
  // fresh network before it learned.
  Click(form->ButtonUceni);
  EXPECT_EQ(examples(), std::vector<double>({0.0, 500.0}));
  Click(form->ButtonUceni);
  EXPECT_EQ(examples(), std::vector<double>({0.0, 500.0, 1000.0}));
  const SteeringScore now = form->Trainer.Evaluate("4-5-2", form->Geometry());
  const SteeringScore& last = curve.Points().back().Score;
  EXPECT_EQ(last.Hits, now.Hits);
  EXPECT_EQ(last.Mse, now.Mse);
  EXPECT_EQ(last.Episodes, 200);
  EXPECT_EQ(last.Examples, 2000);
  EXPECT_TRUE(
      curve.LabelSkore->text().startsWith(QString::fromUtf8("Naučené vzory: 1 000  ·  zásah ")))
      << curve.LabelSkore->text().toStdString();

  Click(form->ButtonBuild);
  EXPECT_EQ(examples(), std::vector<double>({0.0}));

  // Closed, the window scores nothing; opened again, it scores the network as it is.
  form->ButtonNahledClick(form->ButtonNahled);
  form->CheckBoxStart->setChecked(false);
  form->EditPocet->setText("7");
  Click(form->ButtonUceni);
  EXPECT_EQ(examples(), std::vector<double>({0.0}));
  Open();
  EXPECT_EQ(examples(), std::vector<double>({0.0, 7.0}));

  QTemporaryDir dir;
  SetDialogRunner([&dir](QFileDialog&) -> std::optional<QString> { return dir.filePath("n.ini"); });
  Click(form->BitBtnSave);
  Click(form->BitBtnLoad);
  // The file holds its run: a new curve, from the count it had learned.
  EXPECT_EQ(examples(), std::vector<double>({7.0}));
  EXPECT_TRUE(messages.isEmpty());
}

TEST_F(Preview, PointerOnTheCurveShowsTheExactFigures) {
  Open();
  Click(form->ButtonUceni);
  Click(form->ButtonUceni);
  LearningCurve& curve = *Window().ChartUceni;
  ASSERT_EQ(curve.Points().size(), 3u);
  QCoreApplication::processEvents();
  const CurvePoint& last = curve.Points().back();
  QChart* chart = curve.View->chart();
  const QPointF inChart =
      chart->mapToPosition(QPointF(1000.0, last.Score.HitRate * 100.0), chart->series().first());
  const QPoint at = curve.View->mapFromScene(chart->mapToScene(inChart));
  const QString card = curve.ShowCardAt(at);
  EXPECT_TRUE(card.startsWith(QString::fromUtf8("Naučené vzory: 1 000\nZásah: ")))
      << card.toStdString();
  EXPECT_TRUE(card.contains(QStringLiteral(" z 200 her)")));
  EXPECT_TRUE(card.contains(QString::fromUtf8(" z 2 000 vzorů)")));
  EXPECT_TRUE(
      card.contains(QString::fromUtf8("Chyba (střední kvadratická): ") + Real(last.Score.Mse)));
  // Off the plot there is no card.
  EXPECT_EQ(curve.ShowCardAt(QPoint(1, 1)), QString());
}

TEST_F(Preview, LongBatchFeedsTheDiagramAndTheCurve) {
  Open();
  form->EditPocet->setText("99999999999");
  int paintsAtFirstSight = -1;
  int paintsAtCancel = -1;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* dialog = form->findChild<QProgressDialog*>();
    if (dialog == nullptr || !dialog->isVisible()) return;
    if (paintsAtFirstSight < 0) {
      paintsAtFirstSight = Window().ViewSit->PaintCount();
      return;
    }
    paintsAtCancel = Window().ViewSit->PaintCount();
    dialog->cancel();
  });
  watch.start(150);
  Click(form->ButtonUceni);
  watch.stop();
  // The diagram was painted while the batch ran, and the curve gained a point at a step of it
  // as well as at its end.
  EXPECT_GT(paintsAtCancel, paintsAtFirstSight);
  const std::vector<CurvePoint>& points = Window().ChartUceni->Points();
  ASSERT_GE(points.size(), 2u);
  for (std::size_t i = 1; i < points.size(); ++i) {
    EXPECT_LT(points[i - 1].Examples, points[i].Examples);
  }
  EXPECT_EQ(points.back().Examples, form->Trainer.MainNetwork.LearnedCount);
}

TEST_F(Preview, SteeringFieldPointsTheWayAHandSetNetworkSteers) {
  // Two inputs, the target's offset from the agent; each output is near 1 when the target lies
  // further along its axis and near 0 when it lies back, as a trained network would steer.
  form->EditNet->setText("2-2");
  Click(form->ButtonBuild);
  TAVO_LAYER& outputs = form->Trainer.MainNetwork.Layers[1];
  for (int j = 0; j < 2; ++j) {
    outputs.Neurons[j].Weights[j] = 100000.0;
    outputs.Neurons[j].Weights[1 - j] = 0.0;
    outputs.Neurons[j].BiasWeight = 50000.0;
  }
  Open();
  SteeringFieldView* field = form->PaintBoxPole;
  EXPECT_TRUE(field->isHidden());
  Window().CheckBoxPole->setChecked(true);
  EXPECT_FALSE(field->isHidden());
  // Under the two squares, and the presses go through it to the playfield.
  const QObjectList layers = form->Panel->children();
  EXPECT_LT(layers.indexOf(field), layers.indexOf(form->PanelPlay));
  EXPECT_LT(layers.indexOf(field), layers.indexOf(form->PanelPoint));
  form->TimerTimer(form->Timer);
  const double shownOutput = outputs.Neurons[0].Output;
  QTest::mousePress(form->windowHandle(), Qt::LeftButton, {}, QPoint(8 + 300, 104 + 200));
  QTest::mouseRelease(form->windowHandle(), Qt::LeftButton, {}, QPoint(8 + 300, 104 + 200));
  EXPECT_EQ(form->Trainer.At.TargetX, 300.0);
  EXPECT_EQ(form->Trainer.At.TargetY, 200.0);
  // Drawing the field leaves the outputs of the last tick for the diagram.
  EXPECT_EQ(outputs.Neurons[0].Output, shownOutput);

  // A grid point every 24 pixels, from 16 to 592 on both axes; no point lies level with the
  // target, so every arrow points the full step toward it on both axes.
  const auto expectTowardTarget = [field](double targetX, double targetY) {
    const std::vector<FieldArrow>& arrows = field->Arrows();
    ASSERT_EQ(arrows.size(), 25u * 25u);
    EXPECT_EQ(arrows.front().X, 16.0);
    EXPECT_EQ(arrows.front().Y, 16.0);
    EXPECT_EQ(arrows.back().X, 592.0);
    EXPECT_EQ(arrows.back().Y, 592.0);
    for (const FieldArrow& a : arrows) {
      EXPECT_NEAR(a.StepX, a.X < targetX ? 5.0 : -5.0, 1e-6) << a.X << "," << a.Y;
      EXPECT_NEAR(a.StepY, a.Y < targetY ? 5.0 : -5.0, 1e-6) << a.X << "," << a.Y;
    }
  };
  expectTowardTarget(300.0, 200.0);
  QTest::mousePress(form->windowHandle(), Qt::LeftButton, {}, QPoint(8 + 50, 104 + 550));
  QTest::mouseRelease(form->windowHandle(), Qt::LeftButton, {}, QPoint(8 + 50, 104 + 550));
  expectTowardTarget(50.0, 550.0);

  Window().CheckBoxPole->setChecked(false);
  EXPECT_TRUE(field->isHidden());
  Window().CheckBoxPole->setChecked(true);
  form->ButtonNahledClick(form->ButtonNahled);
  EXPECT_TRUE(field->isHidden());
  EXPECT_TRUE(messages.isEmpty());
}

TEST_F(Preview, RepeatRebuildsFromTheSeedAndRepeatsTheRun) {
  Open();
  EXPECT_EQ(Window().focusWidget(), Window().ViewSit);
  const auto repeat = [this](const char* seed) {
    Window().EditSeminko->setText(QString::fromUtf8(seed));
    Click(Window().ButtonOpakovat);
  };
  const auto weights = [this] { return Weights(form->Trainer.MainNetwork); };
  form->CheckBoxStart->setChecked(false);
  SetCaption(form->LabelCelkem, "77");
  repeat(" 12345 ");
  EXPECT_EQ(form->Trainer.RunSeed(), 12345u);
  EXPECT_EQ(Window().EditSeminko->text(), "12345");
  EXPECT_EQ(form->LabelCelkem->text(), "0");
  EXPECT_TRUE(form->CheckBoxStart->isChecked());

  // The run as the trainer alone makes it from that seed.
  MoveTrainer reference;
  reference.SetRunSeed(12345);
  reference.Build("4-5-2");
  reference.NewPositions(609, 609);
  EXPECT_EQ(form->Trainer.At.AgentX, reference.At.AgentX);
  EXPECT_EQ(form->Trainer.At.TargetY, reference.At.TargetY);
  bool start = true;
  reference.LearnBatch(500, "4-5-2", kWindowGeometry, start);
  Learn();
  const std::vector<double> learned = weights();
  EXPECT_EQ(learned, Weights(reference.MainNetwork));

  // The same clicks again give the same network, bit for bit.
  repeat("12345");
  Learn();
  EXPECT_EQ(weights(), learned);
  repeat("18446744073709551615");
  EXPECT_EQ(form->Trainer.RunSeed(), 18446744073709551615u);
  EXPECT_TRUE(messages.isEmpty());

  // A seed that is not one, or a topology too large, changes nothing and says why.
  Learn();
  const std::vector<double> kept = weights();
  struct Refusal {
    const char* topology;
    const char* seed;
    const char* message;
  };
  const char* notASeed = "Semínko běhu musí být celé číslo od 0 do 18 446 744 073 709 551 615.";
  const Refusal refusals[] = {
      {"4-5-2", "", notASeed},
      {"4-5-2", "abc", notASeed},
      {"4-5-2", "-1", notASeed},
      {"4-5-2", "+1", notASeed},
      {"4-5-2", "1e5", notASeed},
      {"4-5-2", "18446744073709551616", notASeed},
      {"100000-100000-100000", "7", "Síť je příliš velká: s 20 000 100 000 vahami by zabrala "},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.seed);
    messages.clear();
    form->EditNet->setText(r.topology);
    repeat(r.seed);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QString::fromUtf8(r.message))) << messages[0].toStdString();
    EXPECT_EQ(form->Trainer.RunSeed(), 18446744073709551615u);
    EXPECT_EQ(weights(), kept);
    EXPECT_EQ(form->LabelCelkem->text(), "500");
    // A seed refused: the box shows the seed in force again, as the rate and momentum boxes do.
    if (r.message == notASeed) {
      EXPECT_EQ(Window().EditSeminko->text(), "18446744073709551615");
    }
  }

  // Enter in the seed box repeats the run only with a seed typed: a stray one throws nothing
  // away (nor does the view open with the box in focus, above).
  form->EditNet->setText("4-5-2");
  Window().EditSeminko->setText("7");
  messages.clear();
  QTest::keyClick(Window().EditSeminko, Qt::Key_Return);
  EXPECT_EQ(weights(), kept);
  EXPECT_EQ(form->LabelCelkem->text(), "500");
  QTest::keyClick(Window().EditSeminko, Qt::Key_8);
  QTest::keyClick(Window().EditSeminko, Qt::Key_Return);
  EXPECT_EQ(form->Trainer.RunSeed(), 78u);
  EXPECT_EQ(form->LabelCelkem->text(), "0");
  // A seed typed and used with the button is used up as well.
  QTest::keyClick(Window().EditSeminko, Qt::Key_9);
  Click(Window().ButtonOpakovat);
  EXPECT_EQ(form->Trainer.RunSeed(), 789u);
  Learn();
  QTest::keyClick(Window().EditSeminko, Qt::Key_Return);
  EXPECT_EQ(form->LabelCelkem->text(), "500");
  EXPECT_TRUE(messages.isEmpty());
}

// Steps back through the run with the keyboard: the diagram, its cards and the agent show the
// network of the snapshot, and "Pokračovat odsud" makes it the run's.
TEST_F(Preview, StepsBackThroughTheHistoryAndGoesOnFromThere) {
  Open();
  program->Run.Session().SetRunSeed(77);
  Click(form->ButtonBuild);
  for (int batch = 0; batch < 4; ++batch) Learn();
  const std::vector<CurvePoint>& points = Window().ChartUceni->Points();
  // The fresh start at 0 examples, then the four batches.
  ASSERT_EQ(points.size(), 5u);
  // The run as the trainer alone makes it: the network after two batches.
  MoveTrainer reference;
  reference.SetRunSeed(77);
  reference.Build("4-5-2");
  bool start = true;
  reference.LearnBatch(1000, "4-5-2", kWindowGeometry, start);

  Window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
  QTest::keyClick(&Window(), Qt::Key_Left);
  QTest::keyClick(&Window(), Qt::Key_Left);
  ASSERT_TRUE(program->Run.Session().Shown());
  EXPECT_EQ(Weights(program->Run.Session().ShownNetwork()), Weights(reference.MainNetwork));
  EXPECT_NE(Weights(form->Trainer.MainNetwork), Weights(reference.MainNetwork));
  EXPECT_TRUE(Window().LabelStav->text().contains(QString::fromUtf8("po 1 000 naučených vzorech")))
      << Window().LabelStav->text().toStdString();
  EXPECT_EQ(Window().SliderHistorie->value(), 2);
  // Every count and score in sight is the shown network's, not the run's latest.
  EXPECT_EQ(form->LabelCelkem->text(), "1000");
  EXPECT_TRUE(Window().ChartUceni->LabelSkore->text().startsWith(
      QString::fromUtf8("Naučené vzory: 1 000  ·  zásah ")))
      << Window().ChartUceni->LabelSkore->text().toStdString();
  // The card reads the network shown.
  Hover(Diagram().NeuronCentre(1, 2));
  EXPECT_TRUE(Card().contains(QString::fromUtf8("Práh (bias): ") +
                              Real(reference.MainNetwork.Layers[1].Neurons[2].BiasWeight)));
  // The agent plays it.
  MoveTrainer& t = form->Trainer;
  t.At.AgentX = 100.0;
  t.At.AgentY = 500.0;
  t.At.TargetX = 400.0;
  t.At.TargetY = 200.0;
  StepScratch scratch;
  const NetworkAnswer expected = AskNetwork(reference.MainNetwork, true, kWindowGeometry,
                                            {100.0, 500.0, 400.0, 200.0}, scratch);
  form->TimerTimer(form->Timer);
  EXPECT_EQ(t.At.AgentX, ClampToField(100.0 + expected.StepX, 609));

  // Saving now saves what is shown.
  QTemporaryDir dir;
  SetDialogRunner([&dir](QFileDialog&) -> std::optional<QString> { return dir.filePath("n.ini"); });
  Click(form->BitBtnSave);
  MoveTrainer saved;
  saved.Load(dir.filePath("n.ini").toStdString());
  EXPECT_EQ(Weights(saved.MainNetwork), Weights(reference.MainNetwork));
  EXPECT_EQ(saved.MainNetwork.LearnedCount, 1000.0);

  // End returns to the run as it is; Home goes to its start; "Nejlepší" to its best.
  QTest::keyClick(&Window(), Qt::Key_End);
  EXPECT_FALSE(program->Run.Session().Shown());
  QTest::keyClick(&Window(), Qt::Key_Home);
  ASSERT_NE(program->Run.Session().ShownEntry(), nullptr);
  EXPECT_EQ(program->Run.Session().ShownEntry()->Examples, 0.0);
  Click(Window().ButtonNejlepsi);
  const std::optional<std::size_t> best = program->Run.Session().Histories().Current().Best();
  ASSERT_TRUE(best);
  if (*best + 1 < points.size()) {
    EXPECT_EQ(program->Run.Session().ShownEntry()->Id,
              program->Run.Session().Histories().Current().Snapshots()[*best].Id);
  }

  // Going on from the second batch: its network becomes the run's, the later batches stay as an
  // abandoned branch until the next batch replaces them.
  QTest::keyClick(&Window(), Qt::Key_Home);
  QTest::keyClick(&Window(), Qt::Key_Right);
  QTest::keyClick(&Window(), Qt::Key_Right);
  Click(Window().ButtonPokracovat);
  EXPECT_FALSE(program->Run.Session().Shown());
  EXPECT_EQ(Weights(form->Trainer.MainNetwork), Weights(reference.MainNetwork));
  EXPECT_EQ(form->LabelCelkem->text(), "1000");
  EXPECT_FALSE(form->CheckBoxStart->isChecked());
  const auto abandoned = [this] {
    int n = 0;
    for (const Snapshot& s : program->Run.Session().Histories().Current().Snapshots())
      n += s.Abandoned;
    return n;
  };
  EXPECT_EQ(abandoned(), 2);
  EXPECT_EQ(points.size(), 3u);
  // The slider spans the run as it goes on: its right end is the run as it is, 1 000 examples.
  EXPECT_EQ(Window().SliderHistorie->maximum(), 2);
  EXPECT_EQ(Window().SliderHistorie->value(), 2);
  EXPECT_TRUE(Window().LabelStav->text().startsWith(
      QString::fromUtf8("Ukazuje se síť, jak se právě učí: 1 000 naučených vzorů.")));
  EXPECT_TRUE(Window().ChartUceni->LabelSkore->text().startsWith(
      QString::fromUtf8("Naučené vzory: 1 000  ·")));
  // "Nejlepší" offers none of the branch left behind.
  Click(Window().ButtonNejlepsi);
  if (const Snapshot* bestShown = program->Run.Session().ShownEntry()) {
    EXPECT_FALSE(bestShown->Abandoned);
    EXPECT_LE(bestShown->Examples, 1000.0);
  }
  QTest::keyClick(&Window(), Qt::Key_End);
  Learn();
  EXPECT_EQ(abandoned(), 0);
  reference.LearnBatch(500, "4-5-2", kWindowGeometry, start);
  EXPECT_EQ(Weights(form->Trainer.MainNetwork), Weights(reference.MainNetwork));
  EXPECT_EQ(Window().ChartUceni->Points().back().Examples, 1500.0);

  // "Učení" with a snapshot shown learns on from it, even with "Start" checked.
  QTest::keyClick(&Window(), Qt::Key_Home);
  QTest::keyClick(&Window(), Qt::Key_Right);
  form->CheckBoxStart->setChecked(true);
  form->EditPocet->setText("1");
  Learn();
  EXPECT_FALSE(program->Run.Session().Shown());
  EXPECT_EQ(form->LabelCelkem->text(), "501");
  EXPECT_TRUE(messages.isEmpty());
}

// Earlier runs stay on the curve beside the current one; a click on the legend hides one, and
// one of its snapshots can be taken up again.
TEST_F(Preview, EarlierRunsStayBesideTheCurrentOne) {
  Open();
  program->Run.Session().SetRunSeed(5);
  form->EditNet->setText("2-4-2");
  Click(form->ButtonBuild);
  Learn();
  Learn();
  const std::vector<double> earlierWeights = Weights(form->Trainer.MainNetwork);
  program->Run.Session().SetRunSeed(6);
  form->EditNet->setText("4-5-2");
  Click(form->ButtonBuild);
  Learn();
  ASSERT_EQ(program->Run.Session().Histories().Earlier().size(), 1u);
  LearningCurve& curve = *Window().ChartUceni;
  EXPECT_TRUE(curve.EarlierVisible(0));
  const QList<QLegendMarker*> markers = curve.View->chart()->legend()->markers();
  const auto marker = std::find_if(markers.begin(), markers.end(), [](QLegendMarker* m) {
    return m->label().endsWith(QString::fromUtf8(" · 2-4-2"));
  });
  ASSERT_NE(marker, markers.end());
  emit(*marker)->clicked();
  EXPECT_FALSE(curve.EarlierVisible(0));
  emit(*marker)->clicked();
  EXPECT_TRUE(curve.EarlierVisible(0));

  // The earlier run's latest snapshot, shown and taken up: its topology, seed and network.
  const RunHistory& earlier = program->Run.Session().Histories().Earlier()[0];
  curve.OnPointClicked(1, earlier.Snapshots().back().Id);
  EXPECT_EQ(Weights(program->Run.Session().ShownNetwork()), earlierWeights);
  EXPECT_TRUE(Window().LabelStav->text().contains(QString::fromUtf8(" (2-4-2, semínko 5)")))
      << Window().LabelStav->text().toStdString();
  Click(Window().ButtonPokracovat);
  EXPECT_EQ(form->EditNet->text(), "2-4-2");
  EXPECT_EQ(form->Trainer.RunSeed(), 5u);
  EXPECT_EQ(Window().EditSeminko->text(), "5");
  EXPECT_EQ(Weights(form->Trainer.MainNetwork), earlierWeights);
  EXPECT_EQ(form->LabelCelkem->text(), "1000");
  EXPECT_EQ(program->Run.Session().Histories().Earlier()[0].Seed(), 6u);
  EXPECT_TRUE(messages.isEmpty());
}

// Typed into the view while a long batch runs, keys land as they would have without the batch:
// Left in the seed box, which a click focused, moves its cursor instead of stepping back through
// the history, as it does with the focus elsewhere in the view.
TEST_F(Preview, TypingIntoTheViewDuringALongBatchLandsAsWithoutIt) {
  Open();
  Learn();
  Learn();
  QWindow* window = Window().windowHandle();
  const auto at = [this](QWidget* widget) {
    return widget->mapTo(&Window(), widget->rect().center());
  };
  ASSERT_TRUE(DuringALongBatch([&] {
    QTest::mouseClick(window, Qt::LeftButton, {}, at(Window().EditSeminko));
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window, '4');
    QTest::keyClick(window, '2');
    QTest::keyClick(window, Qt::Key_Left);
    QTest::keyClick(window, '1');
  }));
  QCoreApplication::processEvents();
  EXPECT_EQ(Window().EditSeminko->text(), "412");
  EXPECT_FALSE(program->Run.Session().Shown());
  // With the focus on the chart, Left steps back (in the diagram it moves between neurons).
  Window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
  Window().ChartUceni->View->setFocus();
  QTest::keyClick(window, Qt::Key_Left);
  EXPECT_TRUE(program->Run.Session().Shown());
}

// Runs of one seed, each started afresh with "Start", are told apart on the curve: each has a
// short name of its own in the legend, the seed goes with the names in the legend's tooltip,
// and hiding one hides only that one.
TEST_F(Preview, EarlierRunsOfOneSeedAreToldApart) {
  Open();
  program->Run.Session().SetRunSeed(691993855);
  form->EditPocet->setText("200");
  for (int run = 0; run < 3; ++run) {
    form->CheckBoxStart->setChecked(true);
    Learn();
  }
  LearningCurve& curve = *Window().ChartUceni;
  QStringList labels;
  for (QLegendMarker* m : curve.View->chart()->legend()->markers()) {
    if (m->isVisible() && m->label().contains(QString::fromUtf8("běh "))) labels << m->label();
  }
  // Numbered as the user counts them, with no gap for the network the program built at its
  // start, and the current run's entry says which run it is.
  EXPECT_EQ(labels,
            (QStringList{QString::fromUtf8("běh 2 · 4-5-2"), QString::fromUtf8("běh 1 · 4-5-2"),
                         QString::fromUtf8("Zásah (%) · běh 3")}));
  labels.removeLast();
  for (const QString& label : labels) {
    EXPECT_TRUE(curve.EarlierRunsTip().contains(label + QString::fromUtf8(", semínko 691993855")));
  }
  // The pointer resting on the legend shows that tooltip; so does the pointer gliding onto it
  // from the plot, where it showed a point's card on the way.
  QChart* chart = curve.View->chart();
  QWidget* viewport = curve.View->viewport();
  const QPoint legend = curve.View->mapFromScene(chart->legend()->sceneBoundingRect().center());
  QHelpEvent rest(QEvent::ToolTip, legend, viewport->mapToGlobal(legend));
  QApplication::sendEvent(viewport, &rest);
  EXPECT_EQ(QToolTip::text(), curve.EarlierRunsTip());
  const QPoint plot = curve.View->mapFromScene(chart->mapToScene(chart->plotArea().center()));
  const QPoint between = curve.View->mapFromScene(
      chart->mapToScene(QPointF(chart->plotArea().center().x(), chart->plotArea().top() - 1)));
  for (const QPoint& at : {plot, between, legend}) {
    QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    if (at == plot) {
      EXPECT_TRUE(QToolTip::text().contains(QString::fromUtf8("Naučené vzory")));
    }
  }
  EXPECT_EQ(QToolTip::text(), curve.EarlierRunsTip());
  // And it stays while the pointer moves on over the legend (a tip hidden and shown again with
  // the same text went a moment later).
  const QPoint further = legend + QPoint(3, 0);
  QMouseEvent onward(QEvent::MouseMove, further, viewport->mapToGlobal(further), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &onward);
  QTest::qWait(500);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), curve.EarlierRunsTip());
  // Keys 1 and 2 in the chart hide and show the runs in the legend's order, as clicks do.
  curve.View->setFocus();
  QTest::keyClick(curve.View, Qt::Key_1);
  EXPECT_FALSE(curve.EarlierVisible(0));
  EXPECT_TRUE(curve.EarlierVisible(1));
  QTest::keyClick(curve.View, Qt::Key_2);
  EXPECT_FALSE(curve.EarlierVisible(1));
  QTest::keyClick(curve.View, Qt::Key_2);
  EXPECT_TRUE(curve.EarlierVisible(1));
  QTest::keyClick(curve.View, Qt::Key_3);
  EXPECT_FALSE(curve.EarlierVisible(0));
  EXPECT_TRUE(curve.EarlierVisible(1));
  // A new run keeps what was hidden with the run it belongs to.
  form->CheckBoxStart->setChecked(true);
  Learn();
  EXPECT_TRUE(curve.EarlierVisible(0));
  EXPECT_FALSE(curve.EarlierVisible(1));
}

// A weight typed into the card of a selected connection, or turned with the wheel, is the
// network's at once: the next tick plays it; Ctrl+Z takes it back; a bad value changes nothing.
TEST_F(Preview, EditsAWeightByHandAndUndoesIt) {
  form->EditNet->setText("2-2");
  Click(form->ButtonBuild);
  Open();
  NetworkView* view = Window().ViewSit;
  TAVO_NETWORK& network = form->Trainer.MainNetwork;
  const QPointF from = Diagram().NeuronCentre(0, 0);
  const QPointF to = Diagram().NeuronCentre(1, 0);
  const QPoint connection = (from + (to - from) / 3.0).toPoint();
  QTest::mouseClick(view, Qt::LeftButton, {}, connection);
  ASSERT_EQ(Diagram().Selected(), (DiagramItem{Kind::Connection, 1, 0, 0}));
  ASSERT_TRUE(view->CardVaha->isVisible());
  EXPECT_EQ(view->EditVaha->text(), Real(network.Layers[1].Neurons[0].Weights[0]));

  const auto type = [view](const char* text) {
    view->EditVaha->setFocus();
    view->EditVaha->setText(QString::fromUtf8(text));
    QTest::keyClick(view->EditVaha, Qt::Key_Return);
  };
  type("3,5");
  EXPECT_EQ(network.Layers[1].Neurons[0].Weights[0], 3.5);
  EXPECT_EQ(program->Run.Session().Histories().Current().Snapshots().back().Kind,
            SnapshotKind::Edit);
  // The next tick steers with it.
  MoveTrainer& t = form->Trainer;
  t.At.AgentX = t.At.AgentY = 300.0;
  t.At.TargetX = 500.0;
  t.At.TargetY = 100.0;
  StepScratch scratch;
  const NetworkAnswer expected =
      AskNetwork(network, false, kWindowGeometry, {300.0, 300.0, 500.0, 100.0}, scratch);
  form->TimerTimer(form->Timer);
  EXPECT_EQ(t.At.AgentX, 300.0 + expected.StepX);
  // The tick leaves the box as the edit left it, its text selected for the next value.
  EXPECT_EQ(view->EditVaha->selectedText(), view->EditVaha->text());

  // Refused: not a number, or beyond a million; nothing changes.
  for (const char* bad : {"abc", "", "1e7", "-1000000.5", "nan", "inf", "1,2,3"}) {
    SCOPED_TRACE(bad);
    messages.clear();
    type(bad);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QString::fromUtf8("Váha musí být číslo od -1 000 000 do 1 000 000."));
    EXPECT_EQ(network.Layers[1].Neurons[0].Weights[0], 3.5);
  }
  messages.clear();

  // The wheel over the selected connection turns it by 0.1, with Shift by 0.01.
  const auto wheel = [view, connection](Qt::KeyboardModifiers modifiers) {
    QWheelEvent turn(connection, view->mapToGlobal(connection), QPoint(), QPoint(0, 120),
                     Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &turn);
  };
  wheel(Qt::NoModifier);
  EXPECT_EQ(network.Layers[1].Neurons[0].Weights[0], 3.5 + 0.1);
  wheel(Qt::ShiftModifier);
  EXPECT_EQ(network.Layers[1].Neurons[0].Weights[0], 3.5 + 0.1 + 0.01);
  // A neuron's card holds its bias weight.
  QTest::mouseClick(view, Qt::LeftButton, {}, Diagram().NeuronCentre(1, 1).toPoint());
  ASSERT_EQ(Diagram().Selected(), (DiagramItem{Kind::Neuron, 1, 1, -1}));
  const double biasBefore = network.Layers[1].Neurons[1].BiasWeight;
  EXPECT_EQ(view->EditVaha->text(), Real(biasBefore));
  type("-2");
  EXPECT_EQ(network.Layers[1].Neurons[1].BiasWeight, -2.0);

  // Ctrl+Z takes the edits back one by one, the latest first: in the weight box just typed in
  // too, which then shows the weight as it is again.
  Window().activateWindow();
  view->EditVaha->setFocus();
  QTest::keyClick(view->EditVaha, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(network.Layers[1].Neurons[1].BiasWeight, biasBefore);
  EXPECT_EQ(view->EditVaha->text(), Real(biasBefore));
  view->setFocus();
  QTest::keyClick(&Window(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(network.Layers[1].Neurons[0].Weights[0], 3.5 + 0.1);
  EXPECT_TRUE(messages.isEmpty());

  // Learning goes on from the edited weights: as the trainer alone learns from the network of
  // this seed (the second it builds, after the program's first of 4-5-2) with the one edit
  // left, set by hand.
  MoveTrainer reference;
  reference.SetRunSeed(form->Trainer.RunSeed());
  reference.Build("4-5-2");
  reference.Build("2-2");
  reference.MainNetwork.Layers[1].Neurons[0].Weights[0] = 3.5 + 0.1;
  ASSERT_EQ(Weights(network), Weights(reference.MainNetwork));
  bool start = false;
  reference.LearnBatch(50, "2-2", kWindowGeometry, start);
  form->CheckBoxStart->setChecked(false);
  form->EditPocet->setText("50");
  Click(form->ButtonUceni);
  EXPECT_EQ(Weights(network), Weights(reference.MainNetwork));
  EXPECT_NE(network.Layers[1].Neurons[0].Weights[0], 3.5 + 0.1);
}

// The diagram works by keys: the arrows go through neurons and connections (and no longer step
// through the history there), Enter opens the selected weight's box, which takes "1 000" as the
// program writes it, and Escape goes back.
TEST_F(Preview, TheDiagramWorksByKeys) {
  form->EditNet->setText("2-3-2");
  Click(form->ButtonBuild);
  Open();
  Learn();
  Window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
  NetworkView* view = Window().ViewSit;
  view->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), view);
  const auto key = [](Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(QApplication::focusWidget(), k, modifiers);
  };
  key(Qt::Key_Down);
  EXPECT_EQ(Diagram().Selected(), (DiagramItem{Kind::Neuron, 0, 0, -1}));
  // An input neuron has no weight: its figures show as under a resting pointer.
  EXPECT_FALSE(view->CardVaha->isVisible());
  EXPECT_EQ(Card().front(), QString::fromUtf8("Neuron 0-0 (X-Xp)"));
  key(Qt::Key_Down);
  key(Qt::Key_Right);
  EXPECT_EQ(Diagram().Selected(), (DiagramItem{Kind::Connection, 1, 1, 1}));
  EXPECT_TRUE(view->CardVaha->isVisible());
  key(Qt::Key_Up);
  EXPECT_EQ(Diagram().Selected(), (DiagramItem{Kind::Connection, 1, 1, 0}));
  key(Qt::Key_Right);
  EXPECT_EQ(Diagram().Selected(), (DiagramItem{Kind::Neuron, 1, 1, -1}));
  key(Qt::Key_Left);
  EXPECT_EQ(Diagram().Selected(), (DiagramItem{Kind::Connection, 1, 1, 1}));
  key(Qt::Key_Left);
  EXPECT_EQ(Diagram().Selected(), (DiagramItem{Kind::Neuron, 0, 1, -1}));
  key(Qt::Key_Right);
  key(Qt::Key_Right);
  key(Qt::Key_Right);
  EXPECT_EQ(Diagram().Selected(), (DiagramItem{Kind::Connection, 2, 1, 1}));
  EXPECT_FALSE(program->Run.Session().Shown());
  // A screen reader hears where the keys went.
  const QString weight = Real(form->Trainer.MainNetwork.Layers[2].Neurons[1].Weights[1]);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(view)->text(QAccessible::Value),
            QString::fromUtf8("Spojení: neuron 1-1 → neuron 2-1 (dY), Váha: ") + weight);

  key(Qt::Key_Return);
  ASSERT_EQ(QApplication::focusWidget(), view->EditVaha);
  EXPECT_EQ(view->EditVaha->selectedText(), view->EditVaha->text());
  QTest::keyClicks(view->EditVaha, QString::fromUtf8("-1 000,5"));
  key(Qt::Key_Return);
  EXPECT_EQ(form->Trainer.MainNetwork.Layers[2].Neurons[1].Weights[1], -1000.5);
  EXPECT_TRUE(messages.isEmpty());
  // Escape in the box leaves what was typed and not taken.
  key(Qt::Key_Return);
  QTest::keyClicks(view->EditVaha, QStringLiteral("7"));
  key(Qt::Key_Escape);
  EXPECT_EQ(QApplication::focusWidget(), view);
  EXPECT_EQ(view->EditVaha->text(), Real(-1000.5));
  EXPECT_EQ(form->Trainer.MainNetwork.Layers[2].Neurons[1].Weights[1], -1000.5);
  key(Qt::Key_Escape);
  EXPECT_EQ(Diagram().Selected().What, Kind::None);
  EXPECT_FALSE(view->CardVaha->isVisible());
  // The hint says so.
  EXPECT_TRUE(view->accessibleDescription().contains(QString::fromUtf8("Šipky")));
  EXPECT_TRUE(view->accessibleDescription().contains(QString::fromUtf8("Enter")));
}

// A click on the history slider's groove goes to the place clicked, not five states on; the
// slider tells a screen reader which state it shows and what it learned, and the chart is one
// part for it, not two nested ones of one name.
TEST_F(Preview, SliderGoesWhereClickedAndSaysWhatItShows) {
  Open();
  for (int batch = 0; batch < 10; ++batch) Learn();
  QSlider* slider = Window().SliderHistorie;
  ASSERT_GE(slider->maximum(), 9);
  ASSERT_TRUE(program->Run.Session().SelectFirst());
  ASSERT_EQ(slider->value(), 0);
  QTest::mouseClick(slider, Qt::LeftButton, {},
                    QPoint(slider->width() * 4 / 5, slider->height() / 2));
  EXPECT_GE(slider->value(), 7);
  EXPECT_LE(slider->value(), 9);
  program->Run.Session().SelectLatest();
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(slider);
  ASSERT_NE(face, nullptr);
  const QString states = QString::number(slider->maximum() + 1);
  EXPECT_EQ(face->text(QAccessible::Value),
            QString::fromUtf8("stav %1 z %1, naučených vzorů: 5 000").arg(states));
  ASSERT_NE(face->valueInterface(), nullptr);
  EXPECT_EQ(face->valueInterface()->currentValue().toInt(), slider->maximum());

  const QString chartName = Window().ChartUceni->View->accessibleName();
  std::function<int(QAccessibleInterface*)> named = [&](QAccessibleInterface* node) {
    int count = node->text(QAccessible::Name) == chartName ? 1 : 0;
    for (int i = 0; i < node->childCount(); ++i) count += named(node->child(i));
    return count;
  };
  EXPECT_EQ(named(QAccessible::queryAccessibleInterface(&Window())), 1);
  QAccessibleInterface* chart = QAccessible::queryAccessibleInterface(Window().ChartUceni->View);
  EXPECT_EQ(chart->role(), QAccessible::Chart);
  EXPECT_TRUE(chart->text(QAccessible::Description)
                  .startsWith(Window().ChartUceni->LabelSkore->text() + QStringLiteral(". ")));
  EXPECT_TRUE(chart->text(QAccessible::Description).contains(QString::fromUtf8("Klávesy 1 až 3")));
}

// The learning rate and momentum are the run's: taken when they are in range, refused in Czech
// otherwise, kept with each snapshot and marked on the curve where they changed.
TEST_F(Preview, TakesTheLearningRateAndMomentumInRange) {
  Open();
  EXPECT_EQ(Window().EditRychlost->text(), "0,1");
  EXPECT_EQ(Window().EditSetrvacnost->text(), "0,5");
  const auto set = [this](const char* rate, const char* momentum) {
    Window().EditRychlost->setText(QString::fromUtf8(rate));
    Window().EditSetrvacnost->setText(QString::fromUtf8(momentum));
    emit Window().EditRychlost->editingFinished();
  };
  struct RuleCase {
    const char* rate;
    const char* momentum;
    const char* refusal;  // null when taken
  };
  const char* badRate = "Rychlost učení musí být číslo od 0 do 10, například 0,1.";
  const char* badMomentum = "Setrvačnost musí být číslo od 0 do méně než 1, například 0,5.";
  const RuleCase cases[] = {
      {"0,05", "0.9", nullptr},  {"0", "0", nullptr},          {"10", "0.99", nullptr},
      {"-0.1", "0.5", badRate},  {"10.5", "0.5", badRate},     {"abc", "0.5", badRate},
      {"0.1", "1", badMomentum}, {"0.1", "-0.5", badMomentum}, {"0.1", "", badMomentum},
  };
  LearningRule last = form->Trainer.Rule;
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(std::string(c.rate) + " " + c.momentum);
    messages.clear();
    set(c.rate, c.momentum);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(messages.isEmpty());
      last = {ReadDecimalNumber(QString::fromUtf8(c.rate).replace(',', '.').toStdString()),
              ReadDecimalNumber(c.momentum)};
    } else {
      ASSERT_EQ(messages.size(), 1);
      EXPECT_EQ(messages[0], QString::fromUtf8(c.refusal));
    }
    EXPECT_EQ(form->Trainer.Rule, last);
  }
  // A typed -0 is 0.
  set("-0", "-0");
  EXPECT_EQ(Window().EditRychlost->text(), "0");
  EXPECT_EQ(Window().EditSetrvacnost->text(), "0");
  EXPECT_FALSE(std::signbit(form->Trainer.Rule.Rate));
  // A batch learns with the rule set before it; the history keeps it, and the curve marks the
  // change.
  messages.clear();
  set("0.1", "0.5");
  Learn();
  set("0.2", "0.25");
  Learn();
  const std::vector<Snapshot>& snapshots = program->Run.Session().Histories().Current().Snapshots();
  EXPECT_EQ(snapshots.back().Rule, (LearningRule{0.2, 0.25}));
  EXPECT_EQ(snapshots[snapshots.size() - 2].Rule, (LearningRule{0.1, 0.5}));
  EXPECT_TRUE(messages.isEmpty());

  // What the hint says of a rate of 0: nothing new is learned, but the weights still move by
  // the momentum of the last changes; with no momentum either they stand.
  EXPECT_TRUE(Window().EditRychlost->toolTip().contains(
      QString::fromUtf8("Při 0 se síť nic nového nenaučí, jen se váhy ještě dotočí setrvačností")));
  set("0", "0,5");
  std::vector<double> before = Weights(form->Trainer.MainNetwork);
  Learn();
  EXPECT_NE(Weights(form->Trainer.MainNetwork), before);
  set("0", "0");
  before = Weights(form->Trainer.MainNetwork);
  Learn();
  EXPECT_EQ(Weights(form->Trainer.MainNetwork), before);
}

// The figures under the pointer stay while it rests on a point.
TEST_F(Preview, FiguresUnderTheRestingPointerStay) {
  Open();
  Learn();
  LearningCurve& curve = *Window().ChartUceni;
  QCoreApplication::processEvents();
  QChart* chart = curve.View->chart();
  const CurvePoint& last = curve.Points().back();
  const QPointF inChart = chart->mapToPosition(QPointF(last.Examples, last.Score.HitRate * 100.0),
                                               chart->series().first());
  const QPoint at = curve.View->mapFromScene(chart->mapToScene(inChart));
  const QString card = curve.ShowCardAt(at);
  ASSERT_FALSE(card.isEmpty());
  // The pointer comes to rest: the tooltip event that follows keeps the card.
  QHelpEvent rest(QEvent::ToolTip, at, curve.View->viewport()->mapToGlobal(at));
  QApplication::sendEvent(curve.View->viewport(), &rest);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), card);
}

// A minimised view comes back on F2 and on the button, and the open state outlasts the end of
// the program.
TEST_F(Preview, MinimisedViewComesBackAndTheOpenStateIsRemembered) {
  Open();
  Window().showMinimized();
  QCoreApplication::processEvents();
  ASSERT_TRUE(Window().isMinimized());
  form->ButtonNahledClick(form->ButtonNahled);
  EXPECT_FALSE(Window().isMinimized());
  EXPECT_TRUE(ViewIs(true));
  // The button, pressed while the view is minimised, brings it back too and stays pressed.
  Window().showMinimized();
  QCoreApplication::processEvents();
  form->ButtonNahled->toggle();
  EXPECT_FALSE(Window().isMinimized());
  EXPECT_TRUE(ViewIs(true));
  // A screen reader's toggle works as a click does.
  QAccessibleInterface* button = QAccessible::queryAccessibleInterface(form->ButtonNahled);
  ASSERT_NE(button, nullptr);
  ASSERT_NE(button->actionInterface(), nullptr);
  button->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_TRUE(ViewIs(false));
  button->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_TRUE(Window().isVisible());

  // Closing the main window ends the program, and the view closes with it: it opens at the next
  // start.
  form->close();
  Window().close();
  Reopen();
  EXPECT_TRUE(ViewIs(true));
}

// An agent that stands still away from the target is explained, and the steering field marks
// the spot.
// "Proč se neučí?" says what keeps the network shown from learning, and its button applies the
// suggestion as the user would: a hidden layer too narrow, then a momentum near 1; a healthy
// network shows no line.
TEST_F(Preview, SaysWhyTheNetworkDoesNotLearn) {
  Open();
  PreviewWindow& w = Window();
  EXPECT_FALSE(w.LabelProcNeuci->isVisible());
  form->EditNet->setText("4-1-2");
  Click(form->ButtonBuild);
  ASSERT_TRUE(w.LabelProcNeuci->isVisible());
  EXPECT_TRUE(w.LabelProcNeuci->text().startsWith(
      QString::fromUtf8("Proč se neučí? Skrytá vrstva 1 má jen 1 neuron")))
      << w.LabelProcNeuci->text().toStdString();
  ASSERT_TRUE(w.ButtonNavrh->isVisible());
  EXPECT_EQ(w.ButtonNavrh->text(), QString::fromUtf8("Vytvořit síť 4-5-2"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(w.ButtonNavrh)->text(QAccessible::Name),
            QString::fromUtf8("Použít návrh"));
  Click(w.ButtonNavrh);
  EXPECT_EQ(form->EditNet->text(), "4-5-2");
  EXPECT_EQ(form->LabelSynapse->text(), "Synapse 30");
  EXPECT_FALSE(w.LabelProcNeuci->isVisible());

  w.EditSetrvacnost->setText(QStringLiteral("0,99"));
  QTest::keyClick(w.EditSetrvacnost, Qt::Key_Return);
  ASSERT_TRUE(w.LabelProcNeuci->isVisible());
  EXPECT_EQ(w.ButtonNavrh->text(), QString::fromUtf8("Nastavit setrvačnost 0,5"));
  Click(w.ButtonNavrh);
  EXPECT_EQ(form->Trainer.Rule.Momentum, 0.5);
  EXPECT_EQ(w.EditSetrvacnost->text(), QStringLiteral("0,5"));
  EXPECT_FALSE(w.LabelProcNeuci->isVisible());
  EXPECT_TRUE(messages.isEmpty());
}

// "Krok za krokem": the next example step by step, each step marking its part of the diagram,
// N the same as "Další krok", a click on a number saying what it is; "Naučit tento vzor" then
// makes the run the network that learned that example by exactly the step shown.
TEST_F(Preview, StepsThroughAnExampleAndLearnsIt) {
  Open();
  Learn();
  PreviewWindow& w = Window();
  ASSERT_FALSE(w.PanelKroky->isVisible());
  Click(w.CheckBoxKroky);
  ASSERT_TRUE(w.PanelKroky->isVisible());
  StepPanel& panel = *w.PanelKroky;
  EXPECT_EQ(panel.LabelKrok->text(), QString::fromUtf8("Krok 1 z 10: Vzor: vstupy a cíl"));
  EXPECT_EQ(Diagram().Marked().size(), 4u);
  Click(panel.ButtonDalsiKrok);
  EXPECT_TRUE(panel.LabelKrok->text().startsWith(QString::fromUtf8("Krok 2 z 10: Vrstva 1 (5)")));
  EXPECT_EQ(Diagram().Marked().front(), (DiagramItem{Kind::Neuron, 1, 0, -1}));
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  w.ViewSit->setFocus();
  QTest::keyClick(w.ViewSit, Qt::Key_N);
  EXPECT_TRUE(panel.LabelKrok->text().startsWith(QString::fromUtf8("Krok 3 z 10: Výstupy (2)")));
  EXPECT_TRUE(panel.LabelRadky->text().contains(QStringLiteral("<a href=")));
  emit panel.LabelRadky->linkActivated(QStringLiteral("0"));
  EXPECT_TRUE(panel.LabelVysvetleni->text().startsWith(QString::fromUtf8("Hodnota (váha spojení")))
      << panel.LabelVysvetleni->text().toStdString();

  // The step's new weights become the run's, and the run counts one example more.
  const LearningTrace trace = panel.Steps().Trace();
  const Positions at = panel.Steps().At();
  const double learned = form->Trainer.MainNetwork.LearnedCount;
  Click(panel.ButtonNaucit);
  const TAVO_NETWORK& network = form->Trainer.MainNetwork;
  EXPECT_EQ(network.LearnedCount, learned + 1.0);
  // It is a step of the run's link, which repeats it.
  ASSERT_TRUE(program->Run.Recorded().CurrentRecipe().has_value());
  const std::string recipe = RecipeText(*program->Run.Recorded().CurrentRecipe());
  EXPECT_NE(recipe.find("example="), std::string::npos) << recipe;
  for (std::int32_t l = 1; l < network.LayerCount; ++l) {
    for (std::int32_t j = 0; j < network.Layers[l].NeuronCount; ++j) {
      const TracedNeuron& t =
          trace.Layers[static_cast<std::size_t>(l)][static_cast<std::size_t>(j)];
      EXPECT_EQ(network.Layers[l].Neurons[j].BiasWeight, t.Bias.After);
      for (std::int32_t k = 0; k < network.Layers[l].Neurons[j].InputCount; ++k) {
        EXPECT_EQ(network.Layers[l].Neurons[j].Weights[k],
                  t.Weights[static_cast<std::size_t>(k)].After);
      }
    }
  }
  // The panel follows the network: the same example again, from its first step.
  EXPECT_EQ(panel.Steps().Index(), 0);
  EXPECT_EQ(panel.Steps().At().AgentX, at.AgentX);
  EXPECT_EQ(panel.Steps().At().TargetY, at.TargetY);
  // The playfield's example: where agent and target stand.
  form->Trainer.At = {100.0, 200.0, 300.5, 400.0};
  Click(panel.RadioZPlochy);
  EXPECT_TRUE(panel.LabelRadky->text().contains(
      QString::fromUtf8("Z hrací plochy: agent na (100; 200), cíl na (300,5; 400)")))
      << panel.LabelRadky->text().toStdString();
  Click(w.CheckBoxKroky);
  EXPECT_TRUE(Diagram().Marked().empty());
  EXPECT_TRUE(messages.isEmpty());
}

TEST_F(Preview, ExplainsAStalledAgent) {
  // Outputs of exactly 0.5: the agent never moves.
  form->EditNet->setText("2-2");
  Click(form->ButtonBuild);
  for (int j = 0; j < 2; ++j) {
    TAVO_NEURON& neuron = form->Trainer.MainNetwork.Layers[1].Neurons[j];
    neuron.Weights[0] = neuron.Weights[1] = neuron.BiasWeight = 0.0;
  }
  Open();
  Window().CheckBoxPole->setChecked(true);
  MoveTrainer& t = form->Trainer;
  t.At.AgentX = 100.0;
  t.At.AgentY = 100.0;
  t.At.TargetX = 130.0;
  t.At.TargetY = 140.0;
  form->TimerTimer(form->Timer);
  EXPECT_FALSE(Window().LabelZastaveni->isVisible());
  for (int tick = 0; tick < StallDetector::kStallTicks; ++tick) form->TimerTimer(form->Timer);
  ASSERT_TRUE(Window().LabelZastaveni->isVisible());
  EXPECT_TRUE(Window().LabelZastaveni->text().startsWith(
      QString::fromUtf8("Agent stojí 50 px od cíle a dál se nehýbe")))
      << Window().LabelZastaveni->text().toStdString();
  // A screen reader reads the line itself.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(Window().LabelZastaveni)->text(QAccessible::Name),
            Window().LabelZastaveni->text());
  ASSERT_TRUE(form->PaintBoxPole->MarkedStall());
  EXPECT_EQ(form->PaintBoxPole->MarkedStall()->X, 100.0);
  // Positions placed anew end it.
  Click(form->ButtonPozice);
  EXPECT_FALSE(Window().LabelZastaveni->isVisible());
  EXPECT_FALSE(form->PaintBoxPole->MarkedStall());
}

// What an SVG file holds: its elements counted by name and its texts, or the parser's error.
struct SvgContent {
  std::map<QString, int> Elements;
  QStringList Texts;
  QString Error;
};
SvgContent ReadSvg(const QString& fileName) {
  QFile file(fileName);
  SvgContent content;
  if (!file.open(QIODevice::ReadOnly)) {
    content.Error = QStringLiteral("cannot open");
    return content;
  }
  QXmlStreamReader xml(&file);
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    ++content.Elements[xml.name().toString()];
    if (xml.name() == QLatin1String("text")) {
      content.Texts << xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
    }
  }
  if (xml.hasError()) content.Error = xml.errorString();
  return content;
}

// The diagram and the curve save as pictures, PNG or SVG, of what the view shows, and the curve's
// points as a CSV table with tavomove-train's columns, from the buttons and from the diagram's
// and the chart's menus; a save that fails says so in Czech and leaves the old file as it was.
TEST_F(Preview, SavesPicturesOfTheDiagramAndTheCurveAndTheCurvesData) {
  Open();
  Learn();
  Learn();
  QTemporaryDir dir;
  QString answer;
  SetDialogRunner([&answer](QFileDialog&) -> std::optional<QString> { return answer; });
  const auto save = [&](QPushButton* button, const char* name) {
    answer = dir.filePath(QString::fromUtf8(name));
    Click(button);
  };
  PreviewWindow& w = Window();

  save(w.ButtonObrazekSite, "síť.png");
  const QImage diagram(dir.filePath(QString::fromUtf8("síť.png")));
  ASSERT_FALSE(diagram.isNull());
  EXPECT_EQ(diagram.size(), w.ViewSit->size() * w.ViewSit->devicePixelRatioF());
  // A name without an extension takes the filter's: PNG, the first.
  save(w.ButtonObrazekPrubehu, "prubeh");
  const QImage curve(dir.filePath("prubeh.png"));
  ASSERT_FALSE(curve.isNull());
  EXPECT_EQ(curve.size(), w.ChartUceni->View->size() * w.ChartUceni->View->devicePixelRatioF());

  // SVG: every neuron a shape and every connection of 4-5-2 a line of its own, the names as texts.
  save(w.ButtonObrazekSite, "sit.svg");
  SvgContent sit = ReadSvg(dir.filePath("sit.svg"));
  EXPECT_TRUE(sit.Error.isEmpty()) << sit.Error.toStdString();
  EXPECT_EQ(sit.Elements.count(QStringLiteral("image")), 0u);
  EXPECT_EQ(sit.Elements[QStringLiteral("svg")], 1);
  EXPECT_EQ(sit.Elements[QStringLiteral("circle")], 11);
  EXPECT_GE(sit.Elements[QStringLiteral("polyline")], 30);
  for (const char* text : {"dX", "dY", "Xp", "Vstupy (4)", "Výstupy (2)", "Vrstva 1 (5)"}) {
    EXPECT_TRUE(sit.Texts.contains(QString::fromUtf8(text))) << text;
  }
  // The view's hint on how to select is for the screen, not for the picture.
  EXPECT_TRUE(std::none_of(sit.Texts.begin(), sit.Texts.end(), [](const QString& t) {
    return t.contains(QString::fromUtf8("Kliknutím"));
  }));
  save(w.ButtonObrazekPrubehu, "prubeh.svg");
  const SvgContent prubeh = ReadSvg(dir.filePath("prubeh.svg"));
  EXPECT_TRUE(prubeh.Error.isEmpty()) << prubeh.Error.toStdString();
  // The axes' titles and numbers as Czech writes them: grouped counts, a decimal comma.
  for (const char* text :
       {"Naučené vzory", "Zásah, směr (%)", "Zásah (%) · běh 1", "Chyba", "100", "1 500"}) {
    EXPECT_TRUE(prubeh.Texts.contains(QString::fromUtf8(text))) << text;
  }
  // The examples axis ends a little beyond the 1 000 examples learned, not at twice as many.
  EXPECT_FALSE(prubeh.Texts.contains(QString::fromUtf8("2 000")));
  EXPECT_TRUE(std::any_of(prubeh.Texts.begin(), prubeh.Texts.end(), [](const QString& t) {
    return t.contains(QRegularExpression(QStringLiteral("^\\d{1,3}( \\d{3})+$")));
  }));
  EXPECT_TRUE(std::any_of(prubeh.Texts.begin(), prubeh.Texts.end(), [](const QString& t) {
    return t.contains(QRegularExpression(QStringLiteral("^0,\\d{3}$")));
  }));

  // The data, from the chart's own menu: a row per point of the curve.
  const QList<QAction*> menu = w.ChartUceni->View->actions();
  ASSERT_EQ(menu.size(), 2);
  EXPECT_EQ(menu[0]->text(), QString::fromUtf8("Uložit obrázek…"));
  EXPECT_EQ(menu[1]->text(), QString::fromUtf8("Uložit data…"));
  ASSERT_EQ(w.ViewSit->actions().size(), 2);
  answer = dir.filePath("prubeh.csv");
  menu[1]->trigger();
  QFile csv(dir.filePath("prubeh.csv"));
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  const QStringList rows = QString::fromUtf8(csv.readAll()).split('\n', Qt::SkipEmptyParts);
  const std::vector<CurvePoint>& points = w.ChartUceni->Points();
  ASSERT_EQ(rows.size(), static_cast<qsizetype>(points.size()) + 1);
  EXPECT_EQ(rows[0], "examples,hit_rate,median_ticks,direction_accuracy,mse,mean_miss_distance");
  for (std::size_t i = 0; i < points.size(); ++i) {
    const QStringList fields = rows[static_cast<qsizetype>(i) + 1].split(',');
    ASSERT_EQ(fields.size(), 6);
    EXPECT_EQ(fields[0].toDouble(), points[i].Examples);
    EXPECT_EQ(fields[1].toDouble(), points[i].Score.HitRate);
    EXPECT_EQ(fields[3].toDouble(), points[i].Score.DirectionAccuracy);
    EXPECT_EQ(fields[4].toDouble(), points[i].Score.Mse);
  }
  EXPECT_EQ(points.back().Examples, 1000.0);
  EXPECT_TRUE(messages.isEmpty());

  // A file that may not be written: a message in Czech, and the old content stays.
  const QString locked = dir.filePath("locked.csv");
  {
    QFile old(locked);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
  }
  QFile::setPermissions(locked, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
  save(w.ButtonDataPrubehu, "locked.csv");
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(messages[0], QString::fromUtf8("Soubor „") + QDir::toNativeSeparators(locked) +
                             QString::fromUtf8("“ se nepodařilo uložit. Pokud už existoval, "
                                               "zůstal, jak byl."));
  QFile kept(locked);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "old");
}

// "Uložit data…" offers the curve as a record for TensorBoard too: a name without an ending takes
// ".tfevents" (TensorBoard reads any file whose name holds it), a record per point after the
// version's, each point's hit rate as its float "hit_rate" scalar.
TEST_F(Preview, SavesTheCurveForTensorBoard) {
  Open();
  Learn();
  QTemporaryDir dir;
  QStringList offered;
  SetDialogRunner([&](QFileDialog& dialog) -> std::optional<QString> {
    offered = dialog.nameFilters();
    dialog.selectNameFilter(QString::fromUtf8("Záznam pro TensorBoard (*.tfevents)"));
    return dir.filePath(QStringLiteral("prubeh"));
  });
  Click(Window().ButtonDataPrubehu);
  EXPECT_EQ(offered, QStringList({QStringLiteral("Tabulka CSV (*.csv)"),
                                  QString::fromUtf8("Záznam pro TensorBoard (*.tfevents)")}));
  QFile file(dir.filePath(QStringLiteral("prubeh.tfevents")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const std::string bytes = file.readAll().toStdString();
  // The records: an eight-byte length, four bytes of its CRC, the data, four of the data's CRC.
  std::vector<std::string> records;
  for (std::size_t at = 0; at + 12 <= bytes.size();) {
    std::uint64_t length = 0;
    for (int b = 7; b >= 0; --b) length = length << 8 | static_cast<unsigned char>(bytes[at + b]);
    records.push_back(bytes.substr(at + 12, length));
    at += 16 + length;
  }
  const std::vector<CurvePoint>& points = Window().ChartUceni->Points();
  ASSERT_EQ(records.size(), points.size() + 1);
  EXPECT_NE(records[0].find("brain.Event:2"), std::string::npos);
  const std::string tag = std::string("\x0a\x08hit_rate\x15", 11);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const std::size_t at = records[i + 1].find(tag);
    ASSERT_NE(at, std::string::npos) << i;
    float hitRate = 0.0f;
    std::memcpy(&hitRate, records[i + 1].data() + at + tag.size(), sizeof hitRate);
    EXPECT_EQ(hitRate, static_cast<float>(points[i].Score.HitRate)) << i;
  }
  EXPECT_TRUE(messages.isEmpty());
}

// Each save of the view proposes the file it saved last, not another save's, and asks before it
// replaces a file, about the name with the extension it will get; the main window's network
// save does not ask, as it never did. Every dialog starts in the folder last used in either
// window.
TEST_F(Preview, EachSaveProposesItsOwnFileAndAsksBeforeReplacingOne) {
  Open();
  Learn();
  QTemporaryDir one;
  QTemporaryDir two;
  struct Seen {
    QString proposed;
    QString folder;
    bool asks = false;
    QString suffix;
  };
  Seen seen;
  QString answer;
  SetDialogRunner([&](QFileDialog& dialog) -> std::optional<QString> {
    const QStringList files = dialog.selectedFiles();
    seen = {files.isEmpty() ? QString() : files.front(), dialog.directory().absolutePath(),
            !dialog.testOption(QFileDialog::DontConfirmOverwrite), dialog.defaultSuffix()};
    return answer;
  });
  const auto save = [&](QPushButton* button, const QString& name) {
    answer = name;
    Click(button);
    return seen;
  };
  PreviewWindow& w = Window();
  const QString diagram = one.filePath("diagram.svg");
  const QString curve = one.filePath("prubeh.png");
  Seen first = save(w.ButtonObrazekSite, diagram);
  EXPECT_TRUE(first.asks);
  EXPECT_EQ(first.suffix, "png");
  ASSERT_TRUE(QFile::exists(diagram));
  const Seen other = save(w.ButtonObrazekPrubehu, curve);
  EXPECT_NE(other.proposed, diagram);
  EXPECT_EQ(other.folder, one.path());
  EXPECT_TRUE(other.asks);
  EXPECT_EQ(save(w.ButtonObrazekSite, diagram).proposed, diagram);
  EXPECT_EQ(save(w.ButtonObrazekPrubehu, curve).proposed, curve);
  for (QPushButton* button : {w.ButtonDataPrubehu, w.ButtonExportSite}) {
    const Seen data = save(button, one.filePath("x"));
    EXPECT_TRUE(data.asks);
    EXPECT_EQ(data.suffix, button == w.ButtonDataPrubehu ? "csv" : "onnx");
  }

  // The main window's save writes back into the same file without a question, and starts in
  // the folder last used; after a save in another folder, the view's dialogs start there too
  // and propose their own names in it.
  const QString network = two.filePath("sit.ini");
  const Seen main = save(form->BitBtnSave, network);
  EXPECT_FALSE(main.asks);
  EXPECT_EQ(main.suffix, "");
  EXPECT_EQ(main.folder, one.path());
  const Seen back = save(w.ButtonObrazekSite, two.filePath("diagram.svg"));
  EXPECT_EQ(back.folder, two.path());
  EXPECT_EQ(back.proposed, two.filePath("diagram.svg"));
  EXPECT_EQ(save(form->BitBtnSave, network).proposed, network);
  // A save of the view elsewhere: the network save proposes its name there.
  save(w.ButtonObrazekPrubehu, one.filePath("prubeh.png"));
  EXPECT_EQ(save(form->BitBtnSave, network).proposed, one.filePath("sit.ini"));
  EXPECT_TRUE(messages.isEmpty());
}

// "Exportovat síť…" writes the network shown as an ONNX model (a snapshot's while one is shown);
// a network without a model, or a file that may not be written, is refused in Czech and the old
// file stays.
TEST_F(Preview, ExportsTheNetworkShownAsAnOnnxModel) {
  Open();
  Learn();
  Learn();
  QTemporaryDir dir;
  QString answer;
  SetDialogRunner([&answer](QFileDialog&) -> std::optional<QString> { return answer; });
  const auto exported = [&](const char* name) {
    answer = dir.filePath(QString::fromUtf8(name));
    Click(Window().ButtonExportSite);
    QFile file(WithSuffix(answer, {QStringLiteral("onnx")}, QStringLiteral("(*.onnx)")));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
  };
  ASSERT_TRUE(program->Run.Session().StepSelection(-1));
  const std::string model = exported("sit");
  EXPECT_FALSE(model.empty());
  EXPECT_EQ(model, OnnxModel(program->Run.Session().ShownNetwork()));
  EXPECT_NE(model, OnnxModel(form->Trainer.MainNetwork));
  EXPECT_TRUE(messages.isEmpty());

  const QString locked = dir.filePath("locked.onnx");
  {
    QFile old(locked);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
  }
  QFile::setPermissions(locked, QFile::ReadOwner);
  EXPECT_EQ(exported("locked.onnx"), "old");
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith(QString::fromUtf8("Soubor „"))) << messages[0].toStdString();
}

// "Exportovat síť…" offers the network as code too, in the file dialog's filters: a name without
// an ending takes the chosen filter's, and the code is the shown network's, naming its run.
TEST_F(Preview, ExportsTheNetworkShownAsCode) {
  Open();
  Learn();
  Learn();
  ASSERT_TRUE(program->Run.Session().StepSelection(-1));
  QTemporaryDir dir;
  const struct {
    const char* filter;
    const char* name;
    const char* file;
    CodeLanguage language;
  } cases[] = {
      {"Hlavičkový soubor C (*.h)", "sit", "sit.h", CodeLanguage::C},
      {"Modul Pythonu (*.py)", "sit", "sit.py", CodeLanguage::Python},
      {"Modul JavaScriptu (*.js *.mjs)", "sit.mjs", "sit.mjs", CodeLanguage::JavaScript},
      {"Model ONNX (*.onnx)", "kod.py", "kod.py", CodeLanguage::Python},
  };
  const RunSession& session = program->Run.Session();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    QStringList offered;
    SetDialogRunner([&](QFileDialog& dialog) -> std::optional<QString> {
      offered = dialog.nameFilters();
      dialog.selectNameFilter(QString::fromUtf8(c.filter));
      return dir.filePath(QString::fromUtf8(c.name));
    });
    Click(Window().ButtonExportSite);
    EXPECT_EQ(offered, QStringList({QStringLiteral("Model ONNX (*.onnx)"),
                                    QString::fromUtf8("Hlavičkový soubor C (*.h)"),
                                    QStringLiteral("Modul Pythonu (*.py)"),
                                    QStringLiteral("Modul JavaScriptu (*.js *.mjs)")}));
    QFile file(dir.filePath(QString::fromUtf8(c.file)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string code = file.readAll().toStdString();
    const Snapshot* shown = session.ShownEntry();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(code,
              NetworkCode(session.ShownNetwork(), c.language,
                          {session.Trainer().RunSeed(), shown->Rule.Rate, shown->Rule.Momentum}));
    EXPECT_NE(code,
              NetworkCode(form->Trainer.MainNetwork, c.language,
                          {session.Trainer().RunSeed(), shown->Rule.Rate, shown->Rule.Momentum}));
  }
  EXPECT_TRUE(messages.isEmpty());
}

// Tab goes round every control of the view, the diagram and the chart among them, from the seed
// box to "Pokračovat odsud" and back to the seed box. Everything a screen reader meets in either
// window has a name, whatever takes the focus a hint too, and the view's lines are read by their
// own text.
TEST_F(Preview, TabGoesRoundTheViewAndEveryPartHasANameAndAHint) {
  Open();
  Learn();
  Learn();
  Learn();
  // A snapshot shown, so that every control of the history works; a connection selected, so
  // that its card is there.
  ASSERT_TRUE(program->Run.Session().StepSelection(-1));
  QTest::mouseClick(Window().ViewSit, Qt::LeftButton, {}, Diagram().NeuronCentre(1, 0).toPoint());
  ASSERT_TRUE(Window().ViewSit->CardVaha->isVisible());
  PreviewWindow& w = Window();
  const QList<QWidget*> order = {
      w.EditSeminko,      w.ButtonOpakovat,    w.ButtonMapa,           w.ComboJazyk,
      w.CheckBoxPole,     w.CheckBoxMapy,      w.ButtonSdilet,         w.ButtonUloha,
      w.ViewSit,          w.ViewSit->EditVaha, w.ButtonObrazekSite,    w.ButtonExportSite,
      w.EditRychlost,     w.EditSetrvacnost,   w.ButtonObrazekPrubehu, w.ButtonDataPrubehu,
      w.ChartUceni->View, w.SliderHistorie,    w.ButtonNejlepsi,       w.ButtonPosledni,
      w.ButtonPokracovat, w.CheckBoxKroky,     w.EditSeminko};
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  w.EditSeminko->setFocus();
  QList<QWidget*> seen = {QApplication::focusWidget()};
  for (qsizetype i = 1; i < order.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    seen.append(QApplication::focusWidget());
  }
  EXPECT_EQ(seen, order);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), w.CheckBoxKroky);

  for (QWidget* top : std::initializer_list<QWidget*>{form, &w}) {
    for (QWidget* part : top->findChildren<QWidget*>()) {
      if (!part->isVisibleTo(top)) continue;
      QAccessibleInterface* face = QAccessible::queryAccessibleInterface(part);
      ASSERT_NE(face, nullptr);
      const QString name = face->text(QAccessible::Name);
      EXPECT_FALSE(name.trimmed().isEmpty())
          << part->metaObject()->className() << " " << part->objectName().toStdString();
      if (part->focusPolicy() == Qt::NoFocus) continue;
      EXPECT_FALSE(part->toolTip().isEmpty() && part->accessibleDescription().isEmpty())
          << "no hint: " << name.toStdString();
    }
  }
  for (QLabel* line : {w.LabelStav, w.LabelHodnoceni, w.ChartUceni->LabelSkore}) {
    ASSERT_FALSE(line->text().isEmpty());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(line)->text(QAccessible::Name), line->text());
  }
  QAccessibleInterface* save = QAccessible::queryAccessibleInterface(form->BitBtnSave);
  EXPECT_EQ(save->text(QAccessible::Name), QString::fromUtf8("Uložit"));
  QAccessibleInterface* count = QAccessible::queryAccessibleInterface(form->EditPocet);
  EXPECT_EQ(count->text(QAccessible::Name), QString::fromUtf8("Učících vzorů"));
}

// "Mapy neuronů" draws a map beside every neuron after the inputs, in the view and in a picture
// saved of it; the selected neuron's map lies over the playfield under the field and the squares,
// follows an edit, and goes with the selection, the switch or the view.
TEST_F(Preview, NeuronMapsStandBesideTheNeuronsAndOnThePlayfield) {
  Open();
  Learn();
  PreviewWindow& w = Window();
  EXPECT_EQ(w.CheckBoxMapy->text(), QString::fromUtf8("Mapy neuronů"));
  EXPECT_TRUE(w.CheckBoxMapy->toolTip().startsWith(QString::fromUtf8("Ukázat vedle každého")));
  NeuronMapView* map = form->PaintBoxMapa;
  w.ViewSit->repaint();
  EXPECT_EQ(Diagram().MapsDrawn(), 0);
  w.CheckBoxMapy->setChecked(true);
  w.ViewSit->repaint();
  // 4-5-2: five hidden neurons and two outputs.
  EXPECT_EQ(Diagram().MapsDrawn(), 7);
  EXPECT_TRUE(map->isHidden());

  QTest::mouseClick(w.ViewSit, Qt::LeftButton, {}, Diagram().NeuronCentre(1, 2).toPoint());
  EXPECT_FALSE(map->isHidden());
  EXPECT_EQ(map->MapSize(), kNeuronMapSize);
  const QObjectList layers = form->Panel->children();
  EXPECT_LT(layers.indexOf(map), layers.indexOf(form->PaintBoxPole));
  EXPECT_LT(layers.indexOf(map), layers.indexOf(form->PanelPlay));
  EXPECT_LT(layers.indexOf(map), layers.indexOf(form->PanelPoint));

  QTemporaryDir dir;
  SetDialogRunner([&dir](QFileDialog&) -> std::optional<QString> {
    return dir.filePath(QStringLiteral("mapy.svg"));
  });
  Click(w.ButtonObrazekSite);
  SvgContent picture = ReadSvg(dir.filePath(QStringLiteral("mapy.svg")));
  EXPECT_TRUE(picture.Error.isEmpty()) << picture.Error.toStdString();
  EXPECT_EQ(picture.Elements[QStringLiteral("image")], 7);

  const std::uint64_t version = program->Run.MapsVersion();
  w.ViewSit->EditVaha->setText(QStringLiteral("-7"));
  QTest::keyClick(w.ViewSit->EditVaha, Qt::Key_Return);
  EXPECT_EQ(program->Run.Trainer().MainNetwork.Layers[1].Neurons[2].BiasWeight, -7.0);
  EXPECT_GT(program->Run.MapsVersion(), version);
  EXPECT_FALSE(map->isHidden());

  QTest::mouseClick(w.ViewSit, Qt::LeftButton, {}, Diagram().NeuronCentre(1, 2).toPoint());
  EXPECT_TRUE(map->isHidden());
  QTest::mouseClick(w.ViewSit, Qt::LeftButton, {}, Diagram().NeuronCentre(2, 1).toPoint());
  EXPECT_FALSE(map->isHidden());
  w.CheckBoxMapy->setChecked(false);
  EXPECT_TRUE(map->isHidden());
  w.ViewSit->repaint();
  EXPECT_EQ(Diagram().MapsDrawn(), 0);
  w.CheckBoxMapy->setChecked(true);
  EXPECT_FALSE(map->isHidden());
  form->ButtonNahledClick(form->ButtonNahled);
  EXPECT_TRUE(map->isHidden());
  EXPECT_TRUE(messages.isEmpty());
}

// The widest room for the view beside the main window's frame `main` on `screen`.
int RoomBeside(const QRect& main, const QRect& screen) {
  return std::max(main.left() - screen.left(), screen.right() - main.right()) - 12;
}

// The network view opens beside the main window, both on the screen; the main window stays
// where it is while there is room beside it, and moves only on a screen with no such room.
// ctest runs this on screens of several sizes.
TEST_F(Preview, OpensBesideTheMainWindow) {
  const QRect before = form->frameGeometry();
  Open();
  QCoreApplication::processEvents();
  const QRect screen = form->screen()->availableGeometry();
  const QRect main = form->frameGeometry();
  const QRect view = Window().frameGeometry();
  const int least = Window().minimumWidth() + view.width() - Window().width();
  if (RoomBeside(before, screen) >= least) {
    EXPECT_EQ(main, before);
  }
  EXPECT_TRUE(screen.contains(main)) << main.x() << "," << main.y();
  EXPECT_TRUE(screen.contains(view))
      << view.x() << "," << view.y() << " " << view.width() << "x" << view.height() << " on "
      << screen.width() << "x" << screen.height();
  if (RoomBeside(main, screen) < least || screen.height() < main.height()) {
    // No room for both side by side: the view covers none of the main window's controls, unless
    // the screen is too low for its least height below them.
    const int controls = main.top() + program->Pair.MainControlsHeight();
    EXPECT_EQ(view.top(), std::min(controls, screen.bottom() + 1 - view.height()));
    return;
  }
  EXPECT_FALSE(main.intersects(view)) << main.x() << " " << view.x();
}

// The view keeps its size and its place beside the main window, wherever the main window has
// moved since it was closed: where it was left, or beside the main window anew when that place
// would cover it, also after a restart. ctest runs this on screens of several sizes.
TEST_F(Preview, OpensBesideTheMainWindowAgainWhereverItMoved) {
  Open();
  const QRect screen = form->screen()->availableGeometry();
  const int frame = Window().frameGeometry().width() - Window().width();
  if (RoomBeside(form->frameGeometry(), screen) < Window().minimumWidth() + frame ||
      screen.height() < std::max(form->frameGeometry().height(), Window().minimumHeight())) {
    GTEST_SKIP() << "a screen of " << screen.width() << " x " << screen.height()
                 << " has no room for both";
  }
  Window().resize(Window().minimumSize());
  QCoreApplication::processEvents();
  const QSize size = Window().size();
  const QPoint offset = Window().frameGeometry().topLeft() - form->frameGeometry().topLeft();
  const auto expectBeside = [&](const char* when) {
    SCOPED_TRACE(when);
    ASSERT_TRUE(ViewIs(true));
    const QRect main = form->frameGeometry();
    const QRect view = Window().frameGeometry();
    EXPECT_FALSE(main.intersects(view)) << main.x() << " " << view.x();
    EXPECT_TRUE(screen.contains(view)) << view.x() << "," << view.y();
    EXPECT_TRUE(screen.contains(main)) << main.x() << "," << main.y();
    EXPECT_EQ(Window().size(), size);
  };

  // F2 closes it; the main window moves a little; F2 brings the view back where it was beside it.
  form->ButtonNahledClick(form->ButtonNahled);
  const int dy = form->frameGeometry().top() > screen.top() + 5 ? -5 : 5;
  form->move(form->pos() + QPoint(0, dy));
  form->ButtonNahledClick(form->ButtonNahled);
  EXPECT_EQ(Window().frameGeometry().topLeft(), form->frameGeometry().topLeft() + offset);
  expectBeside("moved a little");

  // The main window moves to where the view was: the view opens beside it anew.
  const QRect left = Window().frameGeometry();
  form->ButtonNahledClick(form->ButtonNahled);
  const QSize main = form->frameGeometry().size();
  form->move(std::clamp(left.left(), screen.left(), screen.right() + 1 - main.width()),
             std::clamp(left.top(), screen.top(), screen.bottom() + 1 - main.height()));
  ASSERT_TRUE(form->frameGeometry().intersects(left));
  form->ButtonNahledClick(form->ButtonNahled);
  expectBeside("moved onto it");

  // The program ends with the view open and starts again, its main window placed anew.
  Reopen();
  expectBeside("after a restart");
}

// The main window goes in the middle of the screen, and at its top where the screen is too low
// for the window with its title bar.
TEST(PlaceMainWindow, KeepsTheWindowOnTheScreen) {
  const QSize client(623, 737);
  const QSize decoration(12, 40);
  struct Case {
    QRect room;
    QPoint at;
  };
  const Case cases[] = {
      {{0, 0, 1920, 1080}, {642, 151}},
      {{0, 0, 1366, 768}, {365, 0}},
      // A panel at the top of the screen.
      {{0, 27, 1366, 741}, {365, 27}},
      {{1920, 0, 1280, 1024}, {2242, 123}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room.width());
    EXPECT_EQ(PlaceMainWindow(client, decoration, c.room), c.at);
  }
}

// The view opens beside the main window where the screen has room, narrowed where it must be,
// and the main window stays; only where neither fits does the main window move, as little as it
// must; on a screen too small for both the view covers the least of the playfield and none of
// the controls.
TEST(PlaceBeside, FindsRoomForBothWindows) {
  const QSize view(760, 860);
  const QSize least(600, 640);
  struct Case {
    QRect room;
    QRect main;
    QPoint mainTo;
    QRect viewAt;
  };
  const Case cases[] = {
      // Room on the right.
      {{0, 0, 1920, 1080}, {100, 50, 640, 770}, {100, 50}, {752, 50, 760, 860}},
      // Room only on the left.
      {{0, 0, 1920, 1080}, {1250, 50, 640, 770}, {1250, 50}, {478, 50, 760, 860}},
      // Not room enough for the whole view: it narrows beside the main window, on the side with
      // more room.
      {{0, 0, 1400, 1000}, {0, 0, 640, 770}, {0, 0}, {652, 0, 748, 860}},
      {{0, 0, 1400, 1000}, {760, 0, 640, 770}, {760, 0}, {0, 0, 748, 860}},
      // The main window in the middle of a 1920-pixel screen: the view narrowed beside it.
      {{0, 0, 1920, 1080}, {640, 100, 640, 770}, {640, 100}, {1292, 100, 628, 860}},
      // In the middle of a 1366-pixel screen, 351 pixels on either side: the main window moves
      // to the left edge, the view beside it.
      {{0, 0, 1366, 768}, {363, 0, 640, 770}, {0, 0}, {652, 0, 714, 768}},
      // Too small for both: the view at the right edge, below the main window's controls.
      {{0, 0, 1024, 768}, {200, 0, 640, 770}, {0, 0}, {264, 128, 760, 640}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room.width());
    const PairPlace place = PlaceBeside(c.main, c.main.top() + 130, view, least, c.room);
    EXPECT_EQ(place.Main, c.mainTo);
    EXPECT_EQ(place.View, c.viewAt);
    EXPECT_TRUE(c.room.contains(place.View));
  }
}

// "Sdílet odkaz" copies the link of the run as the window made it, and the link pasted into the
// view repeats that run: the same file, the topology box, "Start" and the count as they were.
TEST_F(Preview, ALinkCopiedAndPastedIntoTheViewRepeatsTheRun) {
  Open();
  Window().EditSeminko->setText("21");
  Click(Window().ButtonOpakovat);
  form->EditPocet->setText("1200");
  Learn();
  form->EditNet->setText("2-6-2");
  Click(form->ButtonBuild);
  Learn();
  Learn();
  // The box typed into but not built: the link repeats the encoding it chose.
  form->EditNet->setText("4-6-2");
  form->CheckBoxStart->setChecked(true);
  Learn();
  Click(Window().ButtonSdilet);
  const QString link = QGuiApplication::clipboard()->text();
  EXPECT_EQ(link.toStdString(),
            std::string(kPageAddress) +
                "#topology=4-5-2&seed=21&rate=0.1&momentum=0.5&"
                "batches=1200&build=2-6-2&batches=1200,1200&topology=4-6-2&start=on&batches=1200");
  const std::string file = program->Run.Session().FileText();
  const QString count = form->LabelCelkem->text();

  form->EditNet->setText("4-9-2");
  Click(form->ButtonBuild);
  Learn();
  Window().ViewSit->setFocus();
  QTest::keyClick(Window().ViewSit, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(program->Run.Session().FileText(), file);
  EXPECT_EQ(form->EditNet->text(), "4-6-2");
  EXPECT_FALSE(form->CheckBoxStart->isChecked());
  EXPECT_EQ(form->LabelCelkem->text(), count);
  ASSERT_TRUE(program->Run.Recorded().CurrentRecipe().has_value());
  EXPECT_EQ(QString::fromStdString(RecipeLink(*program->Run.Recorded().CurrentRecipe())), link);
  EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();

  // What is no link, or a link the run cannot follow to its end, is said; the run of the last
  // readable link stays as far as it got.
  const struct {
    const char* Pasted;
    std::string Message;
  } kCases[] = {
      {"https://example.org/tavomove/", kNoLinkMessage},
      {"#seed=1&colour=red", "Odkaz na běh nelze přečíst: neznámý klíč „colour“."},
      {"#seed=4&batches=10&undo=1",
       std::string("Odkaz nelze přehrát celý: ") + kNothingToUndoMessage},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Pasted);
    messages.clear();
    QGuiApplication::clipboard()->setText(QString::fromUtf8(c.Pasted));
    QTest::keyClick(Window().ViewSit, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].toStdString(), c.Message);
  }
  EXPECT_EQ(form->LabelCelkem->text(), "10");
}

// A run from a file has no link, and "Sdílet odkaz" says why.
TEST_F(Preview, ARunFromAFileHasNoLink) {
  Open();
  program->Run.Recorded().LoadText(program->Run.Session().FileText());
  Click(Window().ButtonSdilet);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(messages[0].toStdString(), kNoRecipeMessage);
}

// A lesson link shows its task and goal under the playfield, hides and locks the controls it
// names in both windows (F2 opens no view it hides), says when the goal is reached, and a link
// without a lesson ends it, every control as it was.
TEST_F(Preview, ALessonLinkShowsItsTaskAndGoalAndHidesAndLocksWhatItNames) {
  Open();
  const QString hint = Window().EditRychlost->toolTip();
  form->OpenLink(
      "#task=Nau%C4%8Dte%20s%C3%AD%C5%A5&goal=examples%3E%3D3000&hide=ButtonPozice,SliderHistorie&"
      "lock=EditNet,EditRychlost&seed=3&batches=2000");
  LessonPanel* panel = form->PanelUloha;
  ASSERT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->LabelUloha->text(), QString::fromUtf8("Naučte síť"));
  EXPECT_EQ(panel->LabelCil->text().toStdString(), GoalLine(*ReadGoal("examples>=3000", nullptr)));
  EXPECT_EQ(panel->LabelStav->text().toStdString(), GoalStateLine(std::nullopt));
  EXPECT_GT(form->height(), panel->y());
  EXPECT_FALSE(form->ButtonPozice->isVisible());
  EXPECT_FALSE(Window().SliderHistorie->isVisible());
  EXPECT_FALSE(form->EditNet->isEnabled());
  EXPECT_FALSE(Window().EditRychlost->isEnabled());
  EXPECT_EQ(Window().EditRychlost->toolTip().toStdString(), LessonPanelTexts().Locked);
  // No key steps the history the lesson hides.
  Window().ViewSit->setFocus();
  QTest::keyClick(Window().ViewSit, Qt::Key_Home);
  EXPECT_FALSE(program->Run.Session().Shown());
  // The steps after the link's are judged too.
  form->EditPocet->setText("1000");
  Learn();
  EXPECT_EQ(panel->LabelStav->text().toStdString(), GoalStateLine(3000.0));
  // Folded, the task goes and the window shrinks with it.
  const int unfolded = form->height();
  Click(panel->ButtonUloha);
  EXPECT_FALSE(panel->LabelUloha->isVisible());
  EXPECT_LT(form->height(), unfolded);
  EXPECT_EQ(panel->ButtonUloha->text().toStdString(), LessonPanelTexts().Unfold);

  form->OpenLink("#hide=preview&goal=examples%3E%3D500&seed=3&batches=500");
  EXPECT_FALSE(Window().isVisible());
  // Still scored, as in the page: the goal is judged, and the link made from the run is the same.
  EXPECT_TRUE(program->Run.Session().Scoring());
  EXPECT_EQ(form->PanelUloha->LabelStav->text().toStdString(), GoalStateLine(500.0));
  EXPECT_EQ(RecipeText(*program->Run.Recorded().CurrentRecipe()),
            "hide=preview&goal=examples%3E%3D500&topology=4-5-2&seed=3&rate=0.1&momentum=0.5&"
            "batches=500");
  EXPECT_FALSE(form->ButtonNahled->isVisible());
  QTest::keyClick(form, Qt::Key_F2);
  QCoreApplication::processEvents();
  EXPECT_FALSE(Window().isVisible());

  form->OpenLink("#seed=3");
  EXPECT_FALSE(panel->isVisible());
  EXPECT_TRUE(form->ButtonNahled->isVisible());
  EXPECT_TRUE(form->ButtonPozice->isVisible());
  EXPECT_TRUE(form->EditNet->isEnabled());
  EXPECT_EQ(Window().EditRychlost->toolTip(), hint);
  EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
}

// "Vytvořit úlohu…": the form's lesson gives a link and its QR code, and the link opens to the
// same lesson; what no lesson could be is refused and gives no link.
TEST_F(Preview, TheLessonFormGivesALinkThatOpensToItsLesson) {
  Open();
  Window().EditSeminko->setText("6");
  Click(Window().ButtonOpakovat);
  Learn();
  Click(Window().ButtonUloha);
  LessonForm* f = Window().FormUloha;
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(f->isVisible());
  f->EditUloha->setPlainText(QString::fromUtf8("Zvyšte zásah"));
  f->Controls.at("ButtonPozice")->setCurrentIndex(1);
  f->Controls.at("EditNet")->setCurrentIndex(2);
  f->EditCil->setText("hits>=30");
  Click(f->ButtonVytvorit);
  const std::string link = f->EditOdkaz->text().toStdString();
  EXPECT_EQ(link, std::string(kPageAddress) +
                      "#task=Zvy%C5%A1te%20z%C3%A1sah&hide=ButtonPozice&"
                      "lock=EditNet&goal=hits%3E%3D30&topology=4-5-2&seed=6&rate=0.1&momentum=0.5");
  ASSERT_TRUE(f->LabelKod->isVisible());
  EXPECT_FALSE(f->LabelKod->pixmap().isNull());
  Click(f->ButtonKopirovat);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), link);
  f->close();

  QGuiApplication::clipboard()->setText(QString::fromStdString(link));
  QTest::keyClick(Window().ViewSit, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(form->PanelUloha->LabelUloha->text(), QString::fromUtf8("Zvyšte zásah"));
  EXPECT_FALSE(form->ButtonPozice->isVisible());
  EXPECT_FALSE(form->EditNet->isEnabled());
  EXPECT_EQ(form->LabelCelkem->text(), "0");
  EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();

  Click(Window().ButtonUloha);
  f = Window().FormUloha;
  f->EditCil->setText("hits>=300");
  Click(f->ButtonVytvorit);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(messages[0].toStdString(),
            "Cíl nelze přečíst: cíl „hits>=300“ má podíl od 0 do 100 %.");
  EXPECT_TRUE(f->EditOdkaz->text().isEmpty());
  EXPECT_FALSE(f->LabelKod->isVisible());
}

// The QR code as the standard draws it: version 1 (21 modules) for a short text, the finder's
// rings in its corner inside four modules of quiet zone; none for a text no code holds.
TEST(QrCode, DrawsTheStandardsModulesAndRefusesWhatNoCodeHolds) {
  const QImage code = QrCodeImage("TAVO", 1);
  ASSERT_EQ(code.width(), 21 + 8);
  const auto dark = [&](int x, int y) { return code.pixelColor(x + 4, y + 4) == Qt::black; };
  EXPECT_FALSE(code.pixelColor(3, 3) == Qt::black);
  EXPECT_TRUE(dark(0, 0) && dark(6, 0) && dark(0, 6) && dark(6, 6));
  EXPECT_FALSE(dark(1, 1) || dark(5, 5) || dark(7, 7));
  EXPECT_TRUE(dark(2, 2) && dark(4, 4) && dark(3, 3));
  EXPECT_TRUE(QrCodeImage(std::string(3000, 'x'), 1).isNull());
}

}  // namespace

// "Mapa běhů…" opens the map; a bad box is refused in Czech; a small map fills its cells on the
// pool's threads, its summary saved is the one the map gives (tested against tavomove-train's in
// the command line's tests), and a click on a run of a cell makes it the current run: its
// topology, seed and rule, and the map's examples learned.
TEST_F(Preview, TheMapOfRunsFillsInAndOpensARun) {
  Open();
  Click(Window().ButtonMapa);
  RunMapDialog* map = Window().MapDialog;
  ASSERT_NE(map, nullptr);
  EXPECT_TRUE(map->isVisible());
  EXPECT_GE(map->Workers(), 1);
  map->EditMapaRychlosti->setText(QStringLiteral("0,1; 0,1"));
  Click(map->ButtonMapaSpustit);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(messages.back(), QString::fromUtf8(kMapBadRatesMessage));
  EXPECT_EQ(map->Map(), nullptr);

  map->EditMapaTvar->setText(QStringLiteral("2-3-2"));
  map->EditMapaRychlosti->setText(QStringLiteral("0,3; 1"));
  map->EditMapaSetrvacnosti->setText(QStringLiteral("0,5"));
  map->EditMapaSeminka->setText(QStringLiteral("3-4"));
  map->EditMapaVzory->setText(QStringLiteral("2 000"));
  map->EditMapaHodnoceni->setText(QStringLiteral("1 000"));
  Click(map->ButtonMapaSpustit);
  ASSERT_NE(map->Map(), nullptr);
  EXPECT_EQ(map->TableMapa->rowCount(), 2);
  EXPECT_EQ(map->TableMapa->columnCount(), 1);
  EXPECT_EQ(map->TableMapa->verticalHeaderItem(1)->text(), QStringLiteral("rychlost 1"));
  ASSERT_TRUE(QTest::qWaitFor([map] { return !map->Running(); }, 20000));
  EXPECT_EQ(map->Map()->EndedCount(), 4u);
  EXPECT_EQ(map->LabelMapaStav->text(), QString::fromUtf8("Hotovo 4 běhy z 4."));
  EXPECT_FALSE(map->TableMapa->item(1, 0)->text().contains(QString::fromUtf8("zbývá")));
  EXPECT_TRUE(map->ButtonMapaData->isEnabled());

  QTemporaryDir dir;
  SetDialogRunner([&](QFileDialog&) -> std::optional<QString> { return dir.filePath("mapa"); });
  Click(map->ButtonMapaData);
  QFile summary(dir.filePath(QStringLiteral("mapa.csv")));
  ASSERT_TRUE(summary.open(QIODevice::ReadOnly));
  EXPECT_EQ(summary.readAll().toStdString(), map->Map()->SummaryCsv());

  map->TableMapa->setCurrentCell(1, 0);
  ASSERT_EQ(map->ListMapaBehy->count(), 2);
  EXPECT_TRUE(map->ListMapaBehy->item(1)->text().startsWith(QString::fromUtf8("Semínko 4: ")));
  QListWidgetItem* second = map->ListMapaBehy->item(1);
  map->ListMapaBehy->scrollToItem(second);
  QTest::mouseClick(map->ListMapaBehy->viewport(), Qt::LeftButton, {},
                    map->ListMapaBehy->visualItemRect(second).center());
  const RunSession& session = program->Run.Session();
  EXPECT_EQ(session.Topology(), "2-3-2");
  EXPECT_EQ(session.Trainer().RunSeed(), 4u);
  EXPECT_EQ(session.Trainer().Rule.Rate, 1.0);
  EXPECT_EQ(session.Trainer().Rule.Momentum, 0.5);
  EXPECT_EQ(session.Trainer().MainNetwork.LearnedCount, 2000.0);
  EXPECT_EQ(Window().EditSeminko->text(), QStringLiteral("4"));
  EXPECT_EQ(messages.size(), 1);
}
