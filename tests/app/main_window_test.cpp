#include "app/main_window.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>

#include "app/application.h"
#include "app/steering_field.h"
#include "fields/field_codec.h"
#include "run/messages.h"
#include "run/view_texts.h"
#include "tests/app/program_fixture.h"

// Fault injection: while non-zero, the next allocation of at least this many bytes fails.
namespace {
std::atomic<std::size_t> failAllocationOf{0};
}

void* operator new(std::size_t size) {
  const std::size_t armed = failAllocationOf.load(std::memory_order_relaxed);
  if (armed != 0 && size >= armed && failAllocationOf.exchange(0) != 0) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// The one wording of a refusal for size: the weights the network would have, the memory it
// would take, and the limit.
void ExpectTooLarge(const QString& message, const char* weights) {
  EXPECT_TRUE(message.startsWith(QString::fromUtf8("Síť je příliš velká: s ") +
                                 QString::fromUtf8(weights) +
                                 QString::fromUtf8(" vahami by zabrala ")))
      << message.toStdString();
  EXPECT_TRUE(
      message.endsWith(QString::fromUtf8(" MiB paměti, smí nejvýše 256 MiB (asi 16 777 216 vah).")))
      << message.toStdString();
}

class Window : public ProgramTest {
 protected:
  // Expects the positions that a fresh run of `seed` draws first, as recorded for seeds 21 and
  // 99 (agent X and Y, target X and Y), so that a change in how the run draws them shows.
  void ExpectPositionsOfSeed(std::uint64_t seed) {
    const std::map<std::uint64_t, Positions> recorded = {{21, {219, 253, 497, 364}},
                                                         {99, {518, 218, 138, 245}}};
    ASSERT_EQ(recorded.count(seed), 1u);
    const Positions& expected = recorded.at(seed);
    EXPECT_EQ(form->Trainer.At.AgentX, expected.AgentX);
    EXPECT_EQ(form->Trainer.At.AgentY, expected.AgentY);
    EXPECT_EQ(form->Trainer.At.TargetX, expected.TargetX);
    EXPECT_EQ(form->Trainer.At.TargetY, expected.TargetY);
  }

  void ExpectSquaresAtPositions() {
    const MoveTrainer& t = form->Trainer;
    EXPECT_EQ(form->PanelPlay->pos(),
              QPoint(PlaceSquare(t.At.AgentX, 16), PlaceSquare(t.At.AgentY, 16)));
    EXPECT_EQ(form->PanelPoint->pos(),
              QPoint(PlaceSquare(t.At.TargetX, 8), PlaceSquare(t.At.TargetY, 8)));
  }
};

TEST_F(Window, StartsReadyToPlay) {
  EXPECT_EQ(form->windowTitle(), "TavoMove");
  EXPECT_EQ(QApplication::applicationDisplayName(), "TavoMove");
  EXPECT_EQ(form->size(), QSize(623, 737));
  EXPECT_EQ(form->minimumSize(), form->maximumSize());
  EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(form->windowFlags() & Qt::WindowMinimizeButtonHint);

  EXPECT_EQ(form->EditNet->text(), "4-5-2");
  EXPECT_TRUE(form->EditNet->font().bold());
  EXPECT_EQ(form->LabelSynapse->text(), "Synapse 30");
  EXPECT_EQ(form->LabelSynapse->x() + form->LabelSynapse->width(), 616);
  EXPECT_EQ(form->LabelCelkem->text(), "0");
  EXPECT_EQ(form->EditPocet->text(), "500");
  EXPECT_TRUE(form->CheckBoxStart->isChecked());
  EXPECT_TRUE(form->CheckBoxOkamzite->isHidden());
  EXPECT_FALSE(form->CheckBoxOkamzite->isChecked());
  EXPECT_EQ(form->LabelX->text(), "X");
  EXPECT_EQ(form->LabelY->text(), "Y");
  EXPECT_TRUE(form->Timer->isActive());
  EXPECT_EQ(form->Timer->interval(), 50);
  EXPECT_EQ(HintPause(), 25);

  const std::string appDir =
      QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
  EXPECT_EQ(form->Trainer.AppDir, appDir);
  EXPECT_EQ(form->OpenDialog.InitialDir, QCoreApplication::applicationDirPath());
  EXPECT_EQ(form->SaveDialog.InitialDir, QCoreApplication::applicationDirPath());
  EXPECT_EQ(form->OpenDialog.Filter, "Soubory INI (*.ini)");

  for (double p : {form->Trainer.At.AgentX, form->Trainer.At.AgentY, form->Trainer.At.TargetX,
                   form->Trainer.At.TargetY}) {
    EXPECT_EQ(p, std::trunc(p));
    EXPECT_GE(p, 0.0);
    EXPECT_LT(p, 609.0);
  }
  ExpectSquaresAtPositions();
}

QString Caption(QWidget* w) {
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
  return {};
}

TEST_F(Window, LaysOutEveryControl) {
  // Each member is read through a pointer of its base class type.
  const auto member = [this](auto TFormBase::*m) -> QWidget* { return form->*m; };
  struct Row {
    QWidget* w;
    int left, top, width, height;
    const char* caption;
    const char* hint;
  };
  const Row rows[] = {
      {member(&TFormBase::Label1), 8, 8, 0, 0,
       "Tvar neuronové sítě (např.: 4-5-2, 4 vstupy X , Y, Xp, Yp nebo 2 X-Xp, Y-Yp a 2 výstupy "
       "dX, dY)",
       ""},
      {member(&TFormBase::ImageIkona), 8, 56, 33, 33, "", "Tavo"},
      {member(&TFormBase::Label2), 48, 60, 0, 0, "Učících vzorů", ""},
      {member(&TFormBase::LabelX), 312, 60, 0, 0, "X", "Pohyb v ose X"},
      {member(&TFormBase::LabelY), 312, 76, 0, 0, "Y", "Pohyb v ose Y"},
      {member(&TFormBase::Label3), 48, 80, 0, 0, "Celkem vzorů", ""},
      {member(&TFormBase::LabelCelkem), 128, 80, 0, 0, "0", "Počet naučených vzorků"},
      {member(&TFormBase::Label4), 8, 720, 0, 0,
       "Kliknutím myší do testovacího prostoru změníte pozici cíle", ""},
      {member(&TFormBase::EditNet), 8, 24, 513, 21, "4-5-2", ""},
      {member(&TFormBase::ButtonBuild), 528, 24, 89, 21, "Vytvořit síť",
       "Vytvořit novou neronovou síť"},
      {member(&TFormBase::BitBtnSave), 576, 56, 41, 21, "", "Uložit"},
      {member(&TFormBase::Panel), 8, 104, 609, 609, "", ""},
      {member(&TFormBase::PanelPlay), -1, -1, 16, 16, "", "Neuronová síť"},
      {member(&TFormBase::PanelPoint), -1, -1, 8, 8, "", "Cíl"},
      {member(&TFormBase::EditPocet), 128, 56, 81, 21, "500", "Počet vzorků pro učení"},
      {member(&TFormBase::ButtonUceni), 216, 56, 75, 21, "Učení", "Naučit nastavený počet vzorků"},
      {member(&TFormBase::CheckBoxStart), 216, 80, 0, 17, "Start",
       "Začít nové učení - rozhodit váhy"},
      {member(&TFormBase::ButtonPozice), 446, 56, 75, 21, "Nová pozice",
       "Vygeneruje novou pozici na ploše"},
      {member(&TFormBase::CheckBoxOkamzite), 448, 80, 0, 17, "Okamžité učení", ""},
      {member(&TFormBase::BitBtnLoad), 528, 56, 41, 21, "", "Načíst"},
      {member(&TFormBase::ButtonNahled), 528, 80, 89, 21, "Náhled sítě",
       "Ukázat síť, průběh učení a pole kroků"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.caption[0] != '\0' ? r.caption : r.hint);
    if (r.left >= 0) {
      EXPECT_EQ(r.w->pos(), QPoint(r.left, r.top));
    }
    if (r.width > 0) {
      EXPECT_EQ(r.w->width(), r.width);
    }
    if (r.height > 0) {
      EXPECT_EQ(r.w->height(), r.height);
    }
    // Nothing is cut: labels and check boxes are as wide as they ask, captions fit buttons.
    if (qobject_cast<QLabel*>(r.w) || qobject_cast<QCheckBox*>(r.w)) {
      EXPECT_GE(r.w->width(), r.w->sizeHint().width());
    } else {
      EXPECT_LE(r.w->fontMetrics().horizontalAdvance(Caption(r.w)) + 8, r.w->width());
    }
    EXPECT_EQ(Caption(r.w), QString::fromUtf8(r.caption));
    EXPECT_EQ(r.w->toolTip(), QString::fromUtf8(r.hint));
  }
  EXPECT_EQ(form->toolTip(), "");
  EXPECT_EQ(form->PanelPlay->parentWidget(), form->Panel);
  EXPECT_EQ(form->PanelPoint->parentWidget(), form->Panel);
  EXPECT_FALSE(form->ImageIkona->pixmap().isNull());
  EXPECT_EQ(form->ImageIkona->pixmap().size(), QSize(32, 32));
  EXPECT_FALSE(form->BitBtnSave->icon().isNull());
  EXPECT_FALSE(form->BitBtnLoad->icon().isNull());
  EXPECT_FALSE(QApplication::windowIcon().isNull());

  // The widest captions stay clear of their neighbours.
  SetCaption(form->LabelX, "dX -4.999999");
  SetCaption(form->LabelCelkem, "1000000000");
  EXPECT_LT(form->Label1->geometry().right(), form->LabelSynapse->x());
  EXPECT_LT(form->Label2->geometry().right(), form->EditPocet->x());
  EXPECT_LT(form->Label3->geometry().right(), form->LabelCelkem->x());
  EXPECT_LT(form->LabelCelkem->geometry().right(), form->CheckBoxStart->x());
  EXPECT_LT(form->LabelX->geometry().right(), form->ButtonPozice->x());
  EXPECT_LT(form->BitBtnLoad->geometry().bottom(), form->ButtonNahled->y());
  EXPECT_LT(form->ButtonNahled->geometry().bottom(), form->Panel->y());
  EXPECT_LT(form->CheckBoxStart->geometry().right(), form->LabelX->x());
  EXPECT_LE(form->Label4->geometry().bottom(), 736);
}

TEST_F(Window, TabsThroughTheControlsInDesignOrder) {
  const QList<QWidget*> order = {form->EditNet,       form->ButtonBuild,  form->BitBtnSave,
                                 form->BitBtnLoad,    form->EditPocet,    form->ButtonUceni,
                                 form->CheckBoxStart, form->ButtonPozice, form->ButtonNahled};
  QList<QWidget*> seen;
  QWidget* w = form->EditNet;
  for (int i = 0; i < 100 && seen.size() < order.size(); ++i, w = w->nextInFocusChain()) {
    if (order.contains(w) && !seen.contains(w)) seen.append(w);
  }
  EXPECT_EQ(seen, order);
}

TEST_F(Window, BuildsFromTheTopologyBox) {
  Click(form->ButtonBuild);
  EXPECT_EQ(form->LabelSynapse->text(), "Synapse 30");
  // A text that builds no network with outputs is refused with a message, and the network, its
  // count and "Start" stay as they were.
  struct BuildCase {
    const char* topology;
    const char* synapses;  // null: refused
  };
  const BuildCase cases[] = {{"2-3-1", "Synapse 9"}, {"abc", nullptr},   {"", nullptr},
                             {"4--2", nullptr},      {"4-0-2", nullptr}, {"3-2", "Synapse 6"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.topology);
    const QString synapsesBefore = form->LabelSynapse->text();
    form->CheckBoxStart->setChecked(false);
    SetCaption(form->LabelCelkem, "1000");
    messages.clear();
    form->EditNet->setText(c.topology);
    Click(form->ButtonBuild);
    if (c.synapses != nullptr) {
      EXPECT_EQ(form->LabelSynapse->text(), c.synapses);
      EXPECT_EQ(form->LabelCelkem->text(), "0");
      EXPECT_TRUE(form->CheckBoxStart->isChecked());
      EXPECT_TRUE(messages.isEmpty());
    } else {
      EXPECT_EQ(form->LabelSynapse->text(), synapsesBefore);
      EXPECT_EQ(form->LabelCelkem->text(), "1000");
      EXPECT_FALSE(form->CheckBoxStart->isChecked());
      ASSERT_EQ(messages.size(), 1);
      EXPECT_TRUE(messages[0].startsWith(QString::fromUtf8("Z topologie „") + c.topology +
                                         QString::fromUtf8("“ žádná síť nevznikne.")))
          << messages[0].toStdString();
    }
    EXPECT_EQ(form->LabelSynapse->x() + form->LabelSynapse->width(), 616);
  }
}

TEST_F(Window, LearnsBatchesAndCountsThem) {
  Click(form->ButtonUceni);
  EXPECT_EQ(form->LabelCelkem->text(), "500");
  EXPECT_FALSE(form->CheckBoxStart->isChecked());
  EXPECT_TRUE(form->Timer->isActive());
  Click(form->ButtonUceni);
  EXPECT_EQ(form->LabelCelkem->text(), "1000");
  ExpectSquaresAtPositions();

  // "Start" with a count of 3: only the first example starts afresh.
  form->CheckBoxStart->setChecked(true);
  form->EditPocet->setText("3");
  Click(form->ButtonUceni);
  EXPECT_EQ(form->LabelCelkem->text(), "3");
  EXPECT_FALSE(form->CheckBoxStart->isChecked());

  // Rebuilding with the same text starts the count again.
  Click(form->ButtonBuild);
  EXPECT_EQ(form->LabelCelkem->text(), "0");
}

TEST_F(Window, LearnsNothingForACountBelowOne) {
  for (const char* count : {"0", "-3", "", "abc", " +0"}) {
    SCOPED_TRACE(count);
    form->EditPocet->setText(count);
    const double agentX = form->Trainer.At.AgentX;
    Click(form->ButtonUceni);
    EXPECT_EQ(form->LabelCelkem->text(), "0");
    EXPECT_TRUE(form->CheckBoxStart->isChecked());
    EXPECT_TRUE(form->Timer->isActive());
    EXPECT_EQ(form->Trainer.At.AgentX, agentX);
  }
}

TEST_F(Window, LongBatchShowsProgressAndCanBeCancelled) {
  // The largest count there is would keep the window busy for many minutes; after a moment it
  // shows its progress, and Cancel ends it with what was learned so far.
  form->EditPocet->setText("99999999999");
  bool sawDialog = false;
  QTimer cancel;
  QObject::connect(&cancel, &QTimer::timeout, [&] {
    auto* dialog = form->findChild<QProgressDialog*>();
    if (dialog != nullptr && dialog->isVisible()) {
      sawDialog = true;
      EXPECT_TRUE(dialog->labelText().startsWith("Naučeno "));
      // The bar counts the batch, with a blank before the per cent sign as Czech writes it.
      auto* bar = dialog->findChild<QProgressBar*>();
      ASSERT_NE(bar, nullptr);
      EXPECT_EQ(bar->maximum(), 2147483647);
      EXPECT_GT(bar->value(), 0);
      EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+ %$")).match(bar->text()).hasMatch())
          << bar->text().toStdString();
      dialog->cancel();
    }
  });
  cancel.start(100);
  Click(form->ButtonUceni);
  cancel.stop();
  EXPECT_TRUE(sawDialog);
  const double learned = form->Trainer.MainNetwork.LearnedCount;
  EXPECT_GT(learned, 0.0);
  EXPECT_LT(learned, 2147483647.0);
  EXPECT_EQ(form->LabelCelkem->text().toStdString(), FormatGeneral(learned));
  EXPECT_FALSE(form->CheckBoxStart->isChecked());
  EXPECT_TRUE(form->Timer->isActive());
  EXPECT_EQ(form->findChild<QProgressDialog*>(), nullptr);
  ExpectSquaresAtPositions();
}

TEST_F(Window, ClicksDuringALongBatchRunAfterIt) {
  // A click on "Nová pozice" comes in while the batch runs, before its progress shows.
  form->Timer->stop();
  form->EditPocet->setText("99999999999");
  const QPoint centre = form->ButtonPozice->rect().center();
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QCoreApplication::postEvent(
        form->ButtonPozice,
        new QMouseEvent(
            type, QPointF(centre), form->ButtonPozice->mapToGlobal(QPointF(centre)), Qt::LeftButton,
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier));
  }
  QSignalSpy clicked(form->ButtonPozice, &QPushButton::clicked);
  QTimer cancel;
  QObject::connect(&cancel, &QTimer::timeout, [&] {
    auto* dialog = form->findChild<QProgressDialog*>();
    if (dialog != nullptr && dialog->isVisible()) dialog->cancel();
  });
  cancel.start(700);
  // The button takes the click while the batch runs; its command waits until the batch is over.
  QStringList order;
  QObject::connect(&program->Run, &RunModel::BatchEnded, [&] { order << "konec"; });
  QObject::connect(&program->Run, &RunModel::PositionsMoved, [&] { order << "pozice"; });
  form->ButtonUceniClick(form->ButtonUceni);
  const double agentX = form->Trainer.At.AgentX;
  const double targetY = form->Trainer.At.TargetY;
  WaitForTheBatch();
  cancel.stop();
  EXPECT_EQ(clicked.size(), 1);
  EXPECT_EQ(order, QStringList({"konec", "pozice"}));
  EXPECT_TRUE(agentX != form->Trainer.At.AgentX || targetY != form->Trainer.At.TargetY);
}

// Every input made while a long batch runs is handed over after it, in the order it came,
// however many there are: here a press on "Nová pozice", a click on the playfield and one on
// "Vytvořit síť", made through the window as the desktop delivers them.
TEST_F(Window, EveryInputDuringALongBatchRunsAfterItInOrder) {
  form->Timer->stop();
  form->EditPocet->setText("99999999999");
  // What the run did, as it did it.
  QStringList order;
  QObject::connect(&program->Run, &RunModel::NetworkReplaced, [&](Replaced why) {
    if (why == Replaced::Built) order << "Vytvořit síť";
  });
  QObject::connect(&program->Run, &RunModel::PositionsMoved, [&] {
    const bool clicked = form->Trainer.At.TargetX == 300.0 && form->Trainer.At.TargetY == 200.0;
    order << (clicked ? "cíl" : "Nová pozice");
  });
  const auto at = [this](QWidget* widget, QPoint point) { return widget->mapTo(form, point); };
  bool sent = false;
  QTimer clicks;
  QObject::connect(&clicks, &QTimer::timeout, [&] {
    auto* dialog = form->findChild<QProgressDialog*>();
    if (dialog == nullptr || !dialog->isVisible()) return;
    if (!sent) {
      sent = true;
      QWindow* window = form->windowHandle();
      QTest::mouseClick(window, Qt::LeftButton, {},
                        at(form->ButtonPozice, form->ButtonPozice->rect().center()));
      QTest::mouseClick(window, Qt::LeftButton, {}, at(form->Panel, QPoint(300, 200)));
      QTest::mouseClick(window, Qt::LeftButton, {},
                        at(form->ButtonBuild, form->ButtonBuild->rect().center()));
      return;
    }
    // Nothing ran during the batch.
    EXPECT_TRUE(order.isEmpty());
    dialog->cancel();
  });
  clicks.start(200);
  LearnToTheEnd();
  clicks.stop();
  ASSERT_TRUE(sent);
  EXPECT_EQ(order, QStringList({"Nová pozice", "cíl", "Vytvořit síť"}));
  EXPECT_EQ(form->LabelCelkem->text(), "0");
}

// Typing while a long batch runs lands at once exactly where it would have landed without the
// batch: in the box a click gave the focus to (keys and an input method's text alike), with its
// editing keys (Backspace, Ctrl+A, the arrows) claimed by the box, while a key that is a shortcut
// there (F2) acts as the shortcut once the batch is over.
TEST_F(Window, TypingDuringALongBatchLandsAsWithoutIt) {
  program->FormNahled.close();
  form->ButtonUceni->setFocus();
  QWindow* window = form->windowHandle();
  const auto at = [this](QWidget* widget, QPoint point) { return widget->mapTo(form, point); };
  const auto type = [window](const char* keys) {
    for (const char* k = keys; *k != '\0'; ++k) QTest::keyClick(window, *k);
  };
  ASSERT_TRUE(DuringALongBatch([&] {
    // Right of the digits: the cursor goes to the end.
    QTest::mouseClick(window, Qt::LeftButton, {},
                      at(form->EditPocet, QPoint(form->EditPocet->width() - 4, 10)));
    type("77");
    QTest::keyClick(window, Qt::Key_Backspace);
    // Text composed by an input method comes to the widget that has the focus now.
    QInputMethodEvent composed;
    composed.setCommitString("5");
    QCoreApplication::sendEvent(form->focusWidget(), &composed);
    QTest::mouseClick(window, Qt::LeftButton, {}, at(form->EditNet, QPoint(40, 10)));
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    type("2-3");
    QTest::keyClick(window, Qt::Key_Left);
    type("4-");
    QTest::keyClick(window, Qt::Key_F2);
    EXPECT_EQ(form->EditPocet->text(), "9999999999975");
    EXPECT_EQ(form->EditNet->text(), "2-4-3");
    // The view, which scores the run, opens once the batch is over.
    EXPECT_FALSE(program->FormNahled.isVisible());
  }));
  EXPECT_EQ(form->EditPocet->text(), "9999999999975");
  EXPECT_EQ(form->EditNet->text(), "2-4-3");
  EXPECT_EQ(form->focusWidget(), form->EditNet);
  EXPECT_TRUE(program->FormNahled.isVisible());
}

// Closing the main window while a long batch runs is heard at once: the window closes, the batch
// stops, and the program ends.
TEST_F(Window, ClosingDuringALongBatchStopsItAndEnds) {
  ASSERT_TRUE(DuringALongBatch(
      [&] {
        QCloseEvent close;
        QCoreApplication::sendEvent(form->windowHandle(), &close);
      },
      false));
  // Stopped, not learned to its end.
  EXPECT_LT(form->Trainer.MainNetwork.LearnedCount, 2147483647.0);
  EXPECT_FALSE(form->isVisible());
}

// Escape cancels a long batch even after the main window was clicked while it ran, and the
// progress dialog opens centred on the main window.
TEST_F(Window, EscapeAlwaysReachesTheProgressDialog) {
  form->Timer->stop();
  form->EditPocet->setText("99999999999");
  int step = 0;
  QRect dialogFrame;
  QTimer keys;
  QObject::connect(&keys, &QTimer::timeout, [&] {
    auto* dialog = form->findChild<QProgressDialog*>();
    if (dialog == nullptr || !dialog->isVisible()) return;
    if (step++ == 0) {
      dialogFrame = dialog->frameGeometry();
      QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, QPoint(300, 50));
      form->activateWindow();
      return;
    }
    QTest::keyClick(form->windowHandle(), Qt::Key_Escape);
  });
  keys.start(150);
  QTimer stuck;
  stuck.setSingleShot(true);
  QObject::connect(&stuck, &QTimer::timeout, [this] {
    if (auto* dialog = form->findChild<QProgressDialog*>()) dialog->cancel();
    ADD_FAILURE() << "Escape did not cancel the batch";
  });
  stuck.start(20000);
  LearnToTheEnd();
  keys.stop();
  stuck.stop();
  EXPECT_GE(step, 2);
  EXPECT_LT(form->Trainer.MainNetwork.LearnedCount, 2147483647.0);
  EXPECT_NEAR(dialogFrame.center().x(), form->frameGeometry().center().x(), 2);
  const QRect screen = form->screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(dialogFrame.topLeft())) << dialogFrame.x() << "," << dialogFrame.y();
}

TEST_F(Window, EnterPressesTheFocusedButton) {
  form->CheckBoxStart->setChecked(false);
  form->ButtonBuild->setFocus();
  QTest::keyClick(form->ButtonBuild, Qt::Key_Return);
  EXPECT_TRUE(form->CheckBoxStart->isChecked());
  form->EditPocet->setText("7");
  QTest::keyClick(form->ButtonUceni, Qt::Key_Enter);
  EXPECT_EQ(form->LabelCelkem->text(), "7");
}

TEST_F(Window, SpeaksInTheWindowsFontEverywhere) {
  // 8 points at 96 dots per inch.
  EXPECT_EQ(form->font().pixelSize(), 11);
  EXPECT_EQ(QApplication::font(), form->font());
  EXPECT_EQ(QToolTip::font(), form->font());
  QProgressDialog progress(form);
  EXPECT_EQ(progress.font(), form->font());
}

TEST_F(Window, TickMovesTheAgentByTheNetworksAnswer) {
  form->Timer->stop();
  MoveTrainer& t = form->Trainer;
  // Hand-set outputs: exactly 0.5 on X (no step) and exactly 1 on Y (a step of 5).
  TAVO_LAYER& outputs = t.MainNetwork.Layers[2];
  for (std::int32_t j = 0; j < 2; ++j) {
    for (std::int32_t k = 0; k < outputs.Neurons[j].InputCount; ++k) {
      outputs.Neurons[j].Weights[k] = 0.0;
    }
    outputs.Neurons[j].BiasWeight = j == 0 ? 0.0 : -1000.0;
  }
  t.At.AgentX = 300.0;
  t.At.AgentY = 200.0;
  t.At.TargetX = 10.0;
  t.At.TargetY = 600.0;

  QSignalSpy ticks(form->Timer, &QTimer::timeout);
  form->Timer->start();
  ASSERT_TRUE(ticks.wait(2000));
  form->Timer->stop();
  ASSERT_EQ(ticks.size(), 1);
  EXPECT_EQ(t.At.AgentX, 300.0);
  EXPECT_EQ(t.At.AgentY, 205.0);
  EXPECT_EQ(form->LabelX->text(), "dX 0.000000");
  EXPECT_EQ(form->LabelY->text(), "dY 5.000000");
  ExpectSquaresAtPositions();
}

TEST_F(Window, TickOnAnEmptyNetworkDriftsToTheCorner) {
  form->Timer->stop();
  form->Trainer.MainNetwork.Clear();
  form->Trainer.At.AgentX = 2.0;
  form->Trainer.At.AgentY = 300.0;
  form->Trainer.At.TargetX = 600.0;
  form->TimerTimer(form->Timer);
  EXPECT_EQ(form->LabelX->text(), "dX -5.000000");
  EXPECT_EQ(form->LabelY->text(), "dY -5.000000");
  EXPECT_EQ(form->Trainer.At.AgentX, 0.0);
  EXPECT_EQ(form->PanelPlay->x(), -8);
}

TEST_F(Window, HitPlacesBothAnew) {
  form->Timer->stop();
  form->Trainer.SetRunSeed(21);
  form->Trainer.At.AgentX = form->Trainer.At.TargetX = 300.0;
  form->Trainer.At.AgentY = form->Trainer.At.TargetY = 300.0;
  form->TimerTimer(form->Timer);
  ExpectPositionsOfSeed(21);
  ExpectSquaresAtPositions();
}

TEST_F(Window, MousePressMovesTheTarget) {
  form->Timer->stop();
  const double agentX = form->Trainer.At.AgentX;
  QTest::mousePress(form->Panel, Qt::LeftButton, {}, QPoint(100, 200));
  EXPECT_EQ(form->Trainer.At.TargetX, 100.0);
  EXPECT_EQ(form->Trainer.At.TargetY, 200.0);
  EXPECT_EQ(form->PanelPoint->pos(), QPoint(96, 196));
  EXPECT_EQ(form->Trainer.At.AgentX, agentX);

  // QTest reads (0, 0) as "the centre", so this press is sent by hand.
  QMouseEvent corner(QEvent::MouseButtonPress, QPointF(0, 0),
                     form->Panel->mapToGlobal(QPointF(0, 0)), Qt::RightButton, Qt::RightButton,
                     Qt::ShiftModifier);
  QApplication::sendEvent(form->Panel, &corner);
  EXPECT_EQ(form->Trainer.At.TargetX, 0.0);
  EXPECT_EQ(form->Trainer.At.TargetY, 0.0);
  EXPECT_EQ(form->PanelPoint->pos(), QPoint(-4, -4));

  // A press on a square belongs to the square.
  form->Trainer.At.AgentX = form->Trainer.At.AgentY = 300.0;
  form->TimerTimer(form->Timer);
  QTest::mousePress(form->PanelPlay, Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_EQ(form->Trainer.At.TargetX, 0.0);
  EXPECT_EQ(form->Trainer.At.TargetY, 0.0);
}

// The playfield works by keys too: Tab reaches it, the arrows move the target by 5 pixels, with
// Shift by 50, never off the field, and its hint says so.
TEST_F(Window, ArrowsMoveTheTargetOnTheFocusedPlayfield) {
  form->Timer->stop();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  form->BitBtnLoad->setFocus();
  QTest::keyClick(form->BitBtnLoad, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), form->Panel);
  QTest::mousePress(form->Panel, Qt::LeftButton, {}, QPoint(100, 200));
  const double agentX = form->Trainer.At.AgentX;
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    double x, y;
  } steps[] = {
      {Qt::Key_Right, {}, 108, 200},
      {Qt::Key_Up, {}, 108, 192},
      {Qt::Key_Left, Qt::ShiftModifier, 44, 192},
      {Qt::Key_Down, Qt::ShiftModifier, 44, 256},
      {Qt::Key_Left, Qt::ShiftModifier, 0, 256},
      {Qt::Key_Left, Qt::ShiftModifier, 0, 256},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.x);
    QTest::keyClick(form->Panel, step.key, step.modifiers);
    EXPECT_EQ(form->Trainer.At.TargetX, step.x);
    EXPECT_EQ(form->Trainer.At.TargetY, step.y);
  }
  EXPECT_EQ(form->PanelPoint->pos(), QPoint(-4, 252));
  EXPECT_EQ(form->Trainer.At.AgentX, agentX);
  for (int i = 0; i < 15; ++i) QTest::keyClick(form->Panel, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(form->Trainer.At.TargetY, 608.0);
  EXPECT_TRUE(form->Panel->accessibleDescription().contains(QString::fromUtf8(kPlayfieldKeysHint)));
}

TEST_F(Window, NewPositionButtonPlacesBothAnew) {
  form->Trainer.SetRunSeed(99);
  Click(form->ButtonPozice);
  ExpectPositionsOfSeed(99);
  ExpectSquaresAtPositions();
  EXPECT_TRUE(form->Timer->isActive());
  EXPECT_EQ(form->LabelCelkem->text(), "0");
}

TEST_F(Window, RefusesANetworkTooLargeAndKeepsTheOneItHas) {
  // Topologies too large for memory, typed into the box: a message in Czech with the figures,
  // and the trained network, its count and the counters stay as they were.
  form->EditPocet->setText("40");
  Click(form->ButtonUceni);
  const double weight = form->Trainer.MainNetwork.Layers[1].Neurons[3].Weights[2];
  struct TooLarge {
    std::string topology;
    const char* weights;
  };
  const TooLarge cases[] = {
      {"100000-100000-100000", "20 000 100 000"},
      {"99999999999", "2 147 483 647"},
      {"4-100000-100000-2", "10 000 600 004"},
      {std::string(10000, '9'), "2 147 483 647"},
      // Within the weights but not the memory: four million neurons take it.
      {"4000000-2", "12 000 000"},
  };
  for (const TooLarge& c : cases) {
    SCOPED_TRACE(c.topology.substr(0, 20));
    messages.clear();
    form->EditNet->setText(QString::fromStdString(c.topology));
    Click(form->ButtonBuild);
    ASSERT_EQ(messages.size(), 1);
    ExpectTooLarge(messages[0], c.weights);
    EXPECT_EQ(form->Trainer.MainNetwork.Layers[1].Neurons[3].Weights[2], weight);
    EXPECT_EQ(form->Trainer.MainNetwork.LearnedCount, 40.0);
    EXPECT_EQ(form->LabelSynapse->text(), "Synapse 30");
    EXPECT_EQ(form->LabelCelkem->text(), "40");
    EXPECT_FALSE(form->CheckBoxStart->isChecked());
    EXPECT_TRUE(form->Timer->isActive());
  }
  messages.clear();

  form->EditNet->setText("4-5-2");
  Click(form->ButtonBuild);
  EXPECT_EQ(form->LabelSynapse->text(), "Synapse 30");
  EXPECT_EQ(form->LabelCelkem->text(), "0");
  EXPECT_TRUE(messages.isEmpty());
}

// An object whose every event handler throws.
class Thrower : public QObject {
 public:
  bool event(QEvent*) override { throw std::runtime_error("handler failed"); }
};

TEST_F(Window, ApplicationShowsExceptionsLeavingAnyHandler) {
  Thrower thrower;
  QEvent event(QEvent::User);
  EXPECT_FALSE(QCoreApplication::sendEvent(&thrower, &event));
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(messages[0], "handler failed");
}

TEST_F(Window, FailedBatchSwitchesTheTimerOnAgain) {
  // A first layer wider than any before makes the first example allocate its input vector,
  // the one large allocation of the batch, and that one fails.
  form->EditNet->setText("5000-1-2");
  Click(form->ButtonBuild);
  failAllocationOf = 5000 * sizeof(double);
  Click(form->ButtonUceni);
  failAllocationOf = 0;
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(messages[0], "std::bad_alloc");
  EXPECT_TRUE(form->Timer->isActive());
  EXPECT_EQ(form->Trainer.MainNetwork.LearnedCount, 0.0);
  EXPECT_EQ(form->LabelCelkem->text(), "0");
  EXPECT_TRUE(form->CheckBoxStart->isChecked());
  ExpectSquaresAtPositions();

  // The next batch runs to its end.
  form->EditPocet->setText("2");
  Click(form->ButtonUceni);
  EXPECT_EQ(form->LabelCelkem->text(), "2");
  EXPECT_EQ(messages.size(), 1);
}

// Save and load through dialogs that the tests answer.
class Files : public Window {
 protected:
  void SetUp() override {
    Window::SetUp();
    ASSERT_TRUE(dir.isValid());
    form->Timer->stop();
  }

  // Answers the next dialogs with `name` in the test folder (nothing: cancel), noting what the
  // dialog proposed.
  void Answer(std::optional<QString> name) {
    SetDialogRunner([this, name](QFileDialog& dialog) -> std::optional<QString> {
      acceptModes.append(dialog.acceptMode());
      filters.append(dialog.nameFilters());
      proposed.append(dialog.selectedFiles().value(0));
      folders.append(dialog.directory().absolutePath());
      EXPECT_EQ(dialog.fileMode(), QFileDialog::AnyFile);
      EXPECT_EQ(dialog.defaultSuffix(), "");
      EXPECT_EQ(dialog.testOption(QFileDialog::DontConfirmOverwrite),
                dialog.acceptMode() == QFileDialog::AcceptSave);
      if (!name) return std::nullopt;
      return dir.filePath(*name);
    });
  }

  QByteArray Contents(const QString& name) {
    QFile file(dir.filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  bool Write(const QString& name, const QByteArray& content) {
    QFile file(dir.filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
  }

  QTemporaryDir dir;
  QList<QFileDialog::AcceptMode> acceptModes;
  QList<QStringList> filters;
  QStringList proposed;
  QStringList folders;
};

TEST_F(Files, SaveGivesTheNameTheIniExtension) {
  ASSERT_TRUE(QDir(dir.path()).mkdir("dir.v2"));
  struct NameCase {
    const char* typed;
    const char* saved;
  };
  const NameCase cases[] = {{"sit", "sit.ini"},
                            {"sit.txt", "sit.ini"},
                            {"a.b.c", "a.b.ini"},
                            {"dir.v2/sit", "dir.v2/sit.ini"}};
  QString previous;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    QFile::remove(dir.filePath(c.saved));
    Answer(QString(c.typed));
    Click(form->BitBtnSave);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(QFile::exists(dir.filePath(c.saved)));
    EXPECT_EQ(form->SaveDialog.FileName, dir.filePath(c.saved));
    EXPECT_EQ(form->OpenDialog.FileName, dir.filePath(c.saved));
    if (!previous.isEmpty()) {
      EXPECT_EQ(proposed.last(), previous);
    }
    previous = dir.filePath(c.saved);
  }
  EXPECT_FALSE(QFile::exists(dir.filePath("sit")));
  EXPECT_FALSE(QFile::exists(dir.filePath("sit.txt")));
  EXPECT_TRUE(Contents("sit.ini").contains("Name=TavoMove - test environment"));
  ASSERT_FALSE(acceptModes.isEmpty());
  EXPECT_EQ(acceptModes.first(), QFileDialog::AcceptSave);
  EXPECT_EQ(filters.first(), QStringList{"Soubory INI (*.ini)"});
  EXPECT_EQ(folders.first(), QDir(QCoreApplication::applicationDirPath()).absolutePath());
}

// The dialogs start in the program's folder while the user may save there, else in the user's
// documents folder (or home, where there is none); once a file was saved or loaded, in its
// folder, also at the next start, while that folder is there.
TEST_F(Files, DialogsStartInAFolderTheUserCanWriteAndTheLastOneUsed) {
  QTemporaryDir home;
  const QByteArray oldHome = qgetenv("HOME");
  const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("HOME", QFile::encodeName(home.path()));
  qunsetenv("XDG_CONFIG_HOME");
  const QString programFolder = QCoreApplication::applicationDirPath();
  EXPECT_EQ(StartFolder(programFolder), programFolder);
  EXPECT_EQ(StartFolder(QStringLiteral("/no/such/folder")), home.path());
  ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Documents")));
  EXPECT_EQ(StartFolder(QStringLiteral("/no/such/folder")), home.filePath("Documents"));
  qputenv("HOME", oldHome);
  if (!oldConfig.isEmpty()) qputenv("XDG_CONFIG_HOME", oldConfig);

  ASSERT_TRUE(QDir(dir.path()).mkdir("saved"));
  Answer(QStringLiteral("saved/sit.ini"));
  Click(form->BitBtnSave);
  EndProgram();
  MakeProgram();
  EXPECT_EQ(form->OpenDialog.InitialDir, dir.filePath("saved"));
  EXPECT_EQ(form->SaveDialog.InitialDir, dir.filePath("saved"));
  ASSERT_TRUE(QDir(dir.filePath("saved")).removeRecursively());
  EndProgram();
  MakeProgram();
  EXPECT_EQ(form->OpenDialog.InitialDir, programFolder);
}

// Qt's own texts speak Czech as the window does, in the dialog the save button opens and in an
// edit box's menu; "&Undo" becomes "&Zpět", and so on, from Qt's Czech catalogue.
TEST_F(Files, QtsOwnDialogsAndMenusSpeakCzech) {
  QStringList dialogTexts;
  SetDialogRunner([&dialogTexts](QFileDialog& dialog) -> std::optional<QString> {
    dialogTexts << dialog.windowTitle();
    for (const auto label : {QFileDialog::LookIn, QFileDialog::FileName, QFileDialog::FileType,
                             QFileDialog::Accept, QFileDialog::Reject})
      dialogTexts << dialog.labelText(label);
    return std::nullopt;
  });
  Click(form->BitBtnSave);
  EXPECT_EQ(dialogTexts.join(" | ").toStdString(),
            "Uložit jako | Hledat v: | Název &souboru: | Soubory typu: | &Uložit | Zrušit");

  const std::unique_ptr<QMenu> menu(form->EditNet->createStandardContextMenu());
  QStringList menuTexts;
  for (const QAction* action : menu->actions())
    if (!action->isSeparator()) menuTexts << action->text().section('\t', 0, 0);
  EXPECT_EQ(menuTexts.join(" | ").toStdString(),
            "&Zpět | &Znovu | &Vyjmout | &Kopírovat | &Vložit | Smazat | Vybrat vše");

  // Without the catalogue nothing is installed and nothing is said.
  QTemporaryDir empty;
  EXPECT_FALSE(LoadQtTranslations(empty.path()));
  EXPECT_TRUE(messages.isEmpty());
}

TEST_F(Files, CancelChangesNothing) {
  Answer(std::nullopt);
  Click(form->BitBtnSave);
  Click(form->BitBtnLoad);
  ASSERT_EQ(acceptModes.size(), 2);
  EXPECT_EQ(acceptModes[1], QFileDialog::AcceptOpen);
  EXPECT_EQ(filters[1], QStringList{"Soubory INI (*.ini)"});
  EXPECT_TRUE(QDir(dir.path()).isEmpty());
  EXPECT_EQ(form->SaveDialog.FileName, "");
  EXPECT_EQ(form->OpenDialog.FileName, "");
  EXPECT_EQ(form->EditNet->text(), "4-5-2");
  EXPECT_EQ(form->LabelSynapse->text(), "Synapse 30");
  EXPECT_EQ(form->LabelCelkem->text(), "0");
  EXPECT_TRUE(form->CheckBoxStart->isChecked());
  EXPECT_EQ(form->Trainer.MainNetwork.LayerCount, 3);
  EXPECT_TRUE(messages.isEmpty());
}

TEST_F(Files, LoadsASavedNetworkIntoAFreshWindow) {
  Click(form->ButtonUceni);
  Answer(QString("net"));
  Click(form->BitBtnSave);
  const QString saved = dir.filePath("net.ini");

  TavoProgram freshProgram;
  TFormBase& fresh = freshProgram.FormBase;
  fresh.Timer->stop();
  fresh.EditNet->setText("2-2");
  Answer(QString("net.ini"));
  Click(fresh.BitBtnLoad);
  EXPECT_TRUE(messages.isEmpty());
  EXPECT_EQ(fresh.EditNet->text(), "4-5-2");
  EXPECT_EQ(fresh.LabelSynapse->text(), "Synapse 30");
  // The file holds its run: the count goes on from it.
  EXPECT_EQ(fresh.LabelCelkem->text(), "500");
  EXPECT_FALSE(fresh.CheckBoxStart->isChecked());
  EXPECT_EQ(fresh.Trainer.NetName, "TavoMove - test environment");
  EXPECT_EQ(fresh.Trainer.NetType, "");
  EXPECT_EQ(fresh.SaveDialog.FileName, saved);
  EXPECT_EQ(fresh.OpenDialog.FileName, saved);
  EXPECT_EQ(fresh.Trainer.RunSeed(), form->Trainer.RunSeed());

  const TAVO_NETWORK& a = form->Trainer.MainNetwork;
  const TAVO_NETWORK& b = fresh.Trainer.MainNetwork;
  ASSERT_EQ(b.LayerCount, a.LayerCount);
  for (int l = 1; l < a.LayerCount; ++l) {
    ASSERT_EQ(b.Layers[l].NeuronCount, a.Layers[l].NeuronCount);
    for (int n = 0; n < a.Layers[l].NeuronCount; ++n) {
      const TAVO_NEURON& x = a.Layers[l].Neurons[n];
      const TAVO_NEURON& y = b.Layers[l].Neurons[n];
      ASSERT_EQ(y.InputCount, x.InputCount);
      EXPECT_EQ(y.BiasWeight, x.BiasWeight);
      for (int i = 0; i < x.InputCount; ++i) EXPECT_EQ(y.Weights[i], x.Weights[i]);
    }
  }

  // Learning on goes from the loaded weights; the save proposes the loaded file.
  fresh.EditPocet->setText("10");
  Click(fresh.ButtonUceni);
  EXPECT_EQ(fresh.LabelCelkem->text(), "510");
  Answer(std::nullopt);
  Click(fresh.BitBtnSave);
  EXPECT_EQ(proposed.last(), saved);

  // A file of the network alone does not say how many examples it learned.
  QByteArray alone = Contents("net.ini");
  alone.truncate(alone.indexOf("[TavoMove run]"));
  ASSERT_TRUE(Write("alone.ini", alone));
  Answer(QString("alone.ini"));
  Click(fresh.BitBtnLoad);
  EXPECT_EQ(fresh.LabelCelkem->text(), "?");
  EXPECT_EQ(fresh.Trainer.MainNetwork.LearnedCount, 0.0);
  // The ten digits of the network section.
  const auto near = [](double x) { return 1e-9 * std::max(1.0, std::abs(x)); };
  const double w = form->Trainer.MainNetwork.Layers[1].Neurons[0].Weights[0];
  EXPECT_NEAR(fresh.Trainer.MainNetwork.Layers[1].Neurons[0].Weights[0], w, near(w));
  EXPECT_TRUE(messages.isEmpty());

  // A damaged run section is ignored, with a warning, and the network loads all the same.
  QByteArray damaged = Contents("net.ini");
  damaged.replace("Momentum=0.5", "Momentum=2");
  ASSERT_TRUE(Write("damaged.ini", damaged));
  Answer(QString("damaged.ini"));
  Click(fresh.BitBtnLoad);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith(QString::fromUtf8("Záznam o běhu v souboru je poškozený")));
  EXPECT_EQ(fresh.LabelCelkem->text(), "?");
  EXPECT_EQ(fresh.Trainer.MainNetwork.LayerCount, 3);
}

TEST_F(Files, LoadOfATopologyTooLargeKeepsTheNetwork) {
  ASSERT_TRUE(
      Write("huge.ini", "[NEURON NETWORK]\nName=x\nType=\nNetwork=2147483647-2147483647\n"));
  form->Trainer.NetName = "kept";
  Answer(QString("huge.ini"));
  Click(form->BitBtnLoad);
  ASSERT_EQ(messages.size(), 1);
  ExpectTooLarge(messages[0], "4 611 686 016 279 904 256");
  EXPECT_EQ(form->Trainer.MainNetwork.SynapseCount, 30);
  EXPECT_EQ(form->Trainer.NetName, "kept");
  EXPECT_EQ(form->EditNet->text(), "4-5-2");
  EXPECT_EQ(form->LabelSynapse->text(), "Synapse 30");
  EXPECT_EQ(form->LabelCelkem->text(), "0");
  EXPECT_TRUE(form->CheckBoxStart->isChecked());
  EXPECT_NE(form->SaveDialog.FileName, form->OpenDialog.FileName);
}

// A file that holds no network with outputs is refused with a message, and everything stays:
// the network, the boxes, the counters, the names and the dialogs' file.
TEST_F(Files, LoadOfAFileWithoutANetworkKeepsTheNetwork) {
  static const char kBytes[] = "\x89PNG\r\n\x1a\n\x00\x01\xff\xfe garbage";
  struct NoNetwork {
    const char* name;
    QByteArray content;  // empty name: no file at all
  };
  const NoNetwork cases[] = {
      {"missing.ini", {}},
      {"empty.ini", ""},
      {"bytes.ini", QByteArray(kBytes, sizeof kBytes - 1)},
      {"other.ini", "[Settings]\nLanguage=cs\nNetwork=4-5-2\n"},
      {"words.ini", "[NEURON NETWORK]\nName=x\nNetwork=abc\n"},
      {"one-layer.ini", "[NEURON NETWORK]\nNetwork=4\n"},
  };
  form->Trainer.NetName = "old";
  form->Trainer.NetType = "old type";
  form->EditPocet->setText("40");
  Click(form->ButtonUceni);
  const double weight = form->Trainer.MainNetwork.Layers[1].Neurons[3].Weights[2];
  for (const NoNetwork& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.content.isNull()) {
      ASSERT_TRUE(Write(c.name, c.content));
    }
    messages.clear();
    form->SaveDialog.FileName = "kept.ini";
    Answer(QString(c.name));
    Click(form->BitBtnLoad);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QString::fromUtf8(kNoNetworkFileMessage));
    EXPECT_EQ(form->Trainer.MainNetwork.Layers[1].Neurons[3].Weights[2], weight);
    EXPECT_EQ(form->Trainer.MainNetwork.LearnedCount, 40.0);
    EXPECT_EQ(form->EditNet->text(), "4-5-2");
    EXPECT_EQ(form->LabelSynapse->text(), "Synapse 30");
    EXPECT_EQ(form->LabelCelkem->text(), "40");
    EXPECT_EQ(form->Trainer.NetName, "old");
    EXPECT_EQ(form->Trainer.NetType, "old type");
    EXPECT_EQ(form->SaveDialog.FileName, "kept.ini");
  }
  EXPECT_FALSE(QFile::exists(dir.filePath("missing.ini")));
}

// A file that gives its network only with defaults for what it lacks loads with a warning.
TEST_F(Files, LoadOfAFileReadLenientlyWarns) {
  ASSERT_TRUE(Write("bare.ini", "[NEURON NETWORK]\nName=x\nType=\nNetwork=4-1000000-2\n"));
  Answer(QString("bare.ini"));
  Click(form->BitBtnLoad);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(messages[0],
            QString::fromUtf8("Síť se načetla, ale hodnota klíče Neuron0-0 v souboru chybí; na "
                              "jejím místě je výchozí hodnota."));
  EXPECT_EQ(form->EditNet->text(), "4-1000000-2");
  EXPECT_EQ(form->LabelSynapse->text(), "Synapse 6000000");
}

TEST_F(Files, SaveThatCannotWriteShowsTheMessage) {
  Answer(QString("ro"));
  Click(form->BitBtnSave);
  const QString file = dir.filePath("ro.ini");
  const QByteArray before = Contents("ro.ini");
  ASSERT_FALSE(before.isEmpty());
  ASSERT_EQ(chmod(QFile::encodeName(file).constData(), 0444), 0);

  Click(form->ButtonUceni);
  form->OpenDialog.FileName = "elsewhere.ini";
  Click(form->BitBtnSave);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(messages[0], "Unable to write to " + file);
  EXPECT_EQ(Contents("ro.ini"), before);
  EXPECT_EQ(form->SaveDialog.FileName, file);
  EXPECT_EQ(form->OpenDialog.FileName, "elsewhere.ini");
  EXPECT_TRUE(form->Timer->isActive());
}

// "Učit ukázkou": the keys and a drag steer the agent, each steered tick is counted, learned and
// cleared, and the CSV goes through the window's dialogs and back.
TEST_F(Window, TeachesByDemonstration) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  form->Timer->stop();
  const auto texts = [](const char* t) { return QString::fromUtf8(t); };
  EXPECT_EQ(form->CheckBoxUkazkou->text(), texts("Učit ukázkou"));
  EXPECT_FALSE(form->CheckBoxUkazkou->toolTip().isEmpty());
  EXPECT_FALSE(form->ButtonUcitUkazky->isVisible());
  QTest::mouseClick(form->CheckBoxUkazkou, Qt::LeftButton);
  ASSERT_TRUE(form->CheckBoxUkazkou->isChecked());
  EXPECT_FALSE(form->Label4->isVisible());
  EXPECT_TRUE(form->ButtonUcitUkazky->isVisible());
  EXPECT_EQ(form->EditPruchodu->value(), 10);
  EXPECT_EQ(form->LabelUkazek->text(), texts("Ukázek: 0"));

  form->Trainer.At = {300.0, 300.0, 100.0, 500.0};
  const auto weights = [&] {
    std::vector<double> w;
    ForEachNeuron(form->Trainer.MainNetwork, [&](std::int32_t, const TAVO_NEURON& n) {
      for (std::int32_t k = 0; k < n.InputCount; ++k) w.push_back(n.Weights[k]);
    });
    return w;
  };
  const std::vector<double> before = weights();
  // Held for two ticks, then a tap between ticks, then nothing: three demonstrations.
  QTest::keyPress(form->Panel, Qt::Key_Right);
  form->TimerTimer(nullptr);
  form->TimerTimer(nullptr);
  QTest::keyRelease(form->Panel, Qt::Key_Right);
  QTest::keyClick(form->ButtonUcitUkazky, Qt::Key_W);
  form->TimerTimer(nullptr);
  form->TimerTimer(nullptr);
  EXPECT_EQ(form->Trainer.At, (Positions{310.0, 295.0, 100.0, 500.0}));
  // A drag toward the lower left, pressed on the agent itself.
  QTest::mousePress(form->PanelPlay, Qt::LeftButton, {}, QPoint(8, 8));
  QTest::mouseMove(form->PanelPlay, QPoint(-100, 100));
  form->TimerTimer(nullptr);
  QTest::mouseRelease(form->PanelPlay, Qt::LeftButton, {}, QPoint(-100, 100));
  form->TimerTimer(nullptr);
  EXPECT_EQ(form->Trainer.At, (Positions{305.0, 300.0, 100.0, 500.0}));
  const std::vector<Demonstration> given = {{{300.0, 300.0, 100.0, 500.0}, 1, 0},
                                            {{305.0, 300.0, 100.0, 500.0}, 1, 0},
                                            {{310.0, 300.0, 100.0, 500.0}, 0, -1},
                                            {{310.0, 295.0, 100.0, 500.0}, -1, 1}};
  EXPECT_EQ(form->Demonstrations.Demonstrations(), given);
  EXPECT_EQ(form->LabelUkazek->text(), texts("Ukázek: 4"));
  EXPECT_EQ(form->PaintBoxUkazky->Arrows().size(), 4u);
  EXPECT_TRUE(form->PaintBoxUkazky->isVisible());
  EXPECT_EQ(weights(), before);

  // The CSV through the save dialog (".csv" added), then the set cleared and loaded back.
  QString answer = dir.filePath("ukazky");
  SetDialogRunner([&answer](QFileDialog&) -> std::optional<QString> { return answer; });
  QTest::mouseClick(form->ButtonUlozitUkazky, Qt::LeftButton);
  QFile saved(dir.filePath("ukazky.csv"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const QByteArray csv = saved.readAll();
  saved.close();
  EXPECT_EQ(csv.toStdString(),
            "agent_x,agent_y,target_x,target_y,dx,dy\n300,300,100,500,1,0\n"
            "305,300,100,500,1,0\n310,300,100,500,0,-1\n310,295,100,500,-1,1\n");
  QTest::mouseClick(form->ButtonSmazatUkazky, Qt::LeftButton);
  EXPECT_EQ(form->LabelUkazek->text(), texts("Ukázek: 0"));
  answer = dir.filePath("ukazky.csv");
  QTest::mouseClick(form->ButtonNacistUkazky, Qt::LeftButton);
  EXPECT_EQ(form->Demonstrations.Demonstrations(), given);
  EXPECT_EQ(form->LabelUkazek->text(), texts("Ukázek: 4"));
  // A read-only file stays as it was, and a bad file keeps the set.
  ASSERT_TRUE(QFile::setPermissions(answer, QFile::ReadOwner));
  form->Demonstrations.Clear();
  QTest::mouseClick(form->ButtonUlozitUkazky, Qt::LeftButton);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains(QStringLiteral("ukazky.csv"))) << messages[0].toStdString();
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), csv);
  saved.close();
  QTest::mouseClick(form->ButtonNacistUkazky, Qt::LeftButton);
  answer = dir.filePath("nothing.csv");
  QTest::mouseClick(form->ButtonNacistUkazky, Qt::LeftButton);
  ASSERT_EQ(messages.size(), 2);
  EXPECT_TRUE(messages[1].startsWith(texts("Ukázky nelze načíst: soubor „")))
      << messages[1].toStdString();
  EXPECT_EQ(form->Demonstrations.Count(), 4u);

  // "Učit z ukázek": every demonstration twice; "Start" is cleared as after a batch.
  form->EditPruchodu->setValue(2);
  QTest::mouseClick(form->ButtonUcitUkazky, Qt::LeftButton);
  EXPECT_EQ(form->LabelCelkem->text(), "8");
  EXPECT_FALSE(form->CheckBoxStart->isChecked());
  EXPECT_NE(weights(), before);

  // Off: play and the playfield's arrows are the network's and the target's again.
  QTest::mouseClick(form->CheckBoxUkazkou, Qt::LeftButton);
  EXPECT_TRUE(form->Label4->isVisible());
  EXPECT_FALSE(form->PaintBoxUkazky->isVisible());
  form->Panel->setFocus();
  QTest::keyClick(form->Panel, Qt::Key_Right);
  EXPECT_EQ(form->Trainer.At.TargetX, 108.0);
  EXPECT_EQ(form->Demonstrations.Count(), 4u);
}

}  // namespace
