/*
 * Builds the window that stands beside the trainer: the network diagram, the learning curve with
 * its history slider, the step panel and their buttons. An action on the run is wrapped in
 * run_.Command and reaches session_ or run_.Recorded(); the outcome comes back as a RunModel
 * signal, and the Show… methods then redraw from the session. The widgets therefore mirror the
 * session, and a typed value is replaced by the one in force when it is refused. open_ tells
 * whether the view counts as open, minimised or not, and gates the stall line, the diagnosis and
 * what pair_ is told to lay over the playfield. Controls must exist before they are connected, and
 * connections are made before the first showing.
 */
#include "app/preview_window.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QChartView>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QProxyStyle>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSplitter>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>

#include "app/application.h"
#include "app/texts.h"
#include "app/view_files.h"
#include "fields/field_codec.h"
#include "run/control_texts.h"
#include "run/curve_file.h"
#include "run/diagnosis.h"
#include "run/messages.h"
#include "run/network_export.h"
#include "run/recipe.h"
#include "run/run_map.h"
#include "run/tensorboard.h"
#include "run/view_model.h"
#include "run/view_texts.h"
#include "storage/durable_file.h"

namespace {

// The view's size, and its place as an offset from the main window's frame: a place on the
// screen would cover the main window once that moved.
const QString kSizeKey = QStringLiteral("NahledSite/Velikost");
const QString kOffsetKey = QStringLiteral("NahledSite/Odsazeni");
// True while the view is open and also after it closed because the program ended, so WasOpen can
// tell whether to open it at the next start.
const QString kOpenKey = QStringLiteral("NahledSite/Otevreno");
const QString kFieldKey = QStringLiteral("NahledSite/PoleKroku");
const QString kMapsKey = QStringLiteral("NahledSite/MapyNeuronu");
// The diagram follows a long batch as often as it follows play.
constexpr qint64 kRedrawMilliseconds = 50;
// The program's settings in the usual place of the platform (~/.config/TavoMove/TavoMove.conf).
class Settings : public QSettings {
 public:
  // Every use makes a short-lived object. QSettings objects with the same scope and names see each
  // other's changes at once within the program, so a value written through one is read by the next
  // without a sync.
  Settings()
      : QSettings(QSettings::UserScope, QStringLiteral("TavoMove"), QStringLiteral("TavoMove")) {}
};

QString RuleText(double value) { return QString::fromStdString(ShownReal(value)); }

// Turns a diagram item into the place by which the session finds a weight. Input -1 means the
// neuron itself: connection {layer 2, neuron 1, input 3} gives {2, 1, 3}, while neuron 1 of layer
// 2 gives {2, 1, -1}, whose value the card shows as the bias weight.
WeightPlace PlaceOf(const DiagramItem& item) {
  return {item.Layer, item.Neuron, item.What == DiagramItem::Kind::Connection ? item.Input : -1};
}

// Returns the label it was given, so that a new label can get its hint within the expression that
// creates it.
QLabel* Hint(QLabel* label, const QString& hint) {
  label->setToolTip(hint);
  return label;
}

// The history slider's value read as the text of its property kValueText, such as "stav 3 z
// 10, …", rather than a bare index.
const char* const kValueText = "tavoValueText";

// Adds the value interface to Qt's plain widget interface, so that a screen reader can both read
// and move the slider. The numbers come straight from the slider; the spoken text comes from the
// property that ShowHistory writes, so the two stay in step only while that property is renewed
// with the slider.
class HistorySliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit HistorySliderAccessible(QSlider* slider)
      : QAccessibleWidget(slider, QAccessible::Slider) {}
  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast moves the pointer to the second base class. Returned as a bare void*, this would
    // point at the QAccessibleWidget part and the caller would use the wrong table of functions.
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return widget()->property(kValueText).toString();
    return QAccessibleWidget::text(t);
  }
  QVariant currentValue() const override { return Slider()->value(); }
  // Goes through QSlider::setValue, which keeps the value within the range and emits valueChanged,
  // so a move made by a screen reader selects a snapshot just as a drag does.
  void setCurrentValue(const QVariant& value) override { Slider()->setValue(value.toInt()); }
  QVariant maximumValue() const override { return Slider()->maximum(); }
  QVariant minimumValue() const override { return Slider()->minimum(); }
  QVariant minimumStepSize() const override { return Slider()->singleStep(); }

 private:
  QSlider* Slider() const { return static_cast<QSlider*>(widget()); }
};

// Qt offers objects of other kinds here too; null leaves them to the other factories. A slider is
// recognised by having the property at all, even with an empty text, because an empty QString
// still makes a valid QVariant.
QAccessibleInterface* HistorySliderFactory(const QString& /*key*/, QObject* object) {
  auto* slider = qobject_cast<QSlider*>(object);
  if (slider == nullptr || !slider->property(kValueText).isValid()) return nullptr;
  return new HistorySliderAccessible(slider);
}

// A click on the slider's groove goes to the place clicked, not a page step past it; the hint
// pause stays the application's.
class JumpToClickStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == QStyle::SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
    // A proxy style made without a base style wraps the platform's default one, so a pause set by
    // the application's own style would be lost on this slider unless that style is asked
    // directly.
    if (hint == QStyle::SH_ToolTip_WakeUpDelay) {
      return QApplication::style()->styleHint(hint, option, widget, returnData);
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

}  // namespace

// The order matters: CreateControls sets the minimum size that the stored size is checked against,
// and the connections and first texts need the widgets. The window is not shown here; Open does
// that, and fills the texts again because the run may have moved on by then.
PreviewWindow::PreviewWindow(RunModel& run, WindowPair& pair)
    : QWidget(nullptr, Qt::Window), run_(run), session_(run.Session()), pair_(pair) {
  setWindowTitle(Tq(ControlName("preview")));
  // Closing the main window ends the program even while this one is open.
  setAttribute(Qt::WA_QuitOnClose, false);
  resize(760, 860);
  CreateControls();
  Settings settings;
  // Without a stored size toSize gives an invalid one and 760 x 860 stays. A stored size below the
  // minimum is raised on each side by itself: 500 x 900 against a minimum of 620 x 740 becomes 620
  // x 900.
  if (const QSize size = settings.value(kSizeKey).toSize(); size.isValid()) {
    resize(size.expandedTo(minimumSize()));
  }
  // With nothing stored offset_ stays empty, which Place passes on to PlaceView as no remembered
  // place.
  if (const QVariant offset = settings.value(kOffsetKey); offset.isValid()) {
    offset_ = offset.toPoint();
  }
  ConnectControls();
  ConnectRun();
  ShowSeed();
  ShowNames();
  ShowRule();
  ShowNotes();
  ShowHistory();
}

// Makes every widget, lays them out, registers those a lesson may bar and sets the order of Tab.
// Widgets made without a parent get one when the layout or the splitter that holds them takes them
// in. Stored switches are set before their signals are connected, so restoring them neither writes
// the settings nor acts on the run.
void PreviewWindow::CreateControls() {
  LabelSeminko = new QLabel(Tq(ControlCaption("LabelSeminko")), this);
  EditSeminko = new QLineEdit(this);
  EditSeminko->setToolTip(Tq(ControlHint("EditSeminko")));
  // Wide enough for the largest 64-bit seed, which has 20 digits, with 16 pixels left for the
  // frame and the cursor.
  EditSeminko->setMinimumWidth(
      EditSeminko->fontMetrics().horizontalAdvance(QStringLiteral("18446744073709551615")) + 16);
  LabelSeminko->setBuddy(EditSeminko);
  EditSeminko->setAccessibleName(LabelSeminko->text());
  ButtonOpakovat = new QPushButton(Tq(ControlCaption("ButtonOpakovat")), this);
  ButtonOpakovat->setToolTip(Tq(ControlHint("ButtonOpakovat")));
  // Outside a dialog Qt leaves this off, and Enter on a focused button would do nothing; with it
  // Enter presses the button as Space does.
  ButtonOpakovat->setAutoDefault(true);
  ButtonSdilet = new QPushButton(Tq(kShareLinkCaption), this);
  ButtonSdilet->setToolTip(Tq(kShareLinkHint));
  ButtonSdilet->setAccessibleName(ButtonSdilet->text());
  ButtonSdilet->setAccessibleDescription(ButtonSdilet->toolTip());
  ButtonSdilet->setAutoDefault(true);
  ButtonUloha = new QPushButton(QString::fromStdString(LessonFormTextsOf().Button), this);
  ButtonUloha->setToolTip(QString::fromStdString(LessonFormTextsOf().ButtonHint));
  ButtonUloha->setAccessibleDescription(ButtonUloha->toolTip());
  ButtonUloha->setAutoDefault(true);
  CheckBoxPole = new QCheckBox(Tq(ControlCaption("CheckBoxPole")), this);
  CheckBoxPole->setToolTip(Tq(ControlHint("CheckBoxPole")));
  CheckBoxPole->setChecked(Settings().value(kFieldKey, false).toBool());
  CheckBoxMapy = new QCheckBox(Tq(kMapsSwitchText), this);
  CheckBoxMapy->setToolTip(Tq(kMapsSwitchHint));
  CheckBoxMapy->setAccessibleDescription(CheckBoxMapy->toolTip());
  CheckBoxMapy->setChecked(Settings().value(kMapsKey, false).toBool());
  LabelPole = new QLabel(this);
  LabelPole->setForegroundRole(QPalette::PlaceholderText);
  // Shown only with a note to say, so that no empty label stands in the way of a screen reader.
  LabelPole->hide();

  LabelJazyk = new QLabel(Tq(ControlCaption("LabelJazyk")), this);
  ComboJazyk = new QComboBox(this);
  // Each language by its own name, so that whoever needs the other one finds it.
  for (const Language language : {Language::Czech, Language::English}) {
    ComboJazyk->addItem(QString::fromStdString(LanguageName(language)));
  }
  // Index 0 is Czech and 1 English, as the loop above added them. ComboJazykChange reads the index
  // the same way, so a new order must change in all three places.
  ComboJazyk->setCurrentIndex(StoredLanguage() == Language::English ? 1 : 0);
  LabelJazyk->setBuddy(ComboJazyk);
  ComboJazyk->setAccessibleName(LabelJazyk->text());
  ComboJazyk->setToolTip(Tq("Jazyk oken programu; změní se při příštím spuštění TavoMove"));

  auto* top = new QHBoxLayout;
  top->addWidget(LabelSeminko);
  top->addWidget(EditSeminko);
  top->addWidget(ButtonOpakovat);
  const MapControl& mapButton = MapControlNamed("ButtonMapa");
  ButtonMapa = new QPushButton(Tq(mapButton.Caption), this);
  ButtonMapa->setToolTip(Tq(mapButton.Hint));
  ButtonMapa->setAccessibleName(Tq(mapButton.Name));
  ButtonMapa->setAccessibleDescription(ButtonMapa->toolTip());
  ButtonMapa->setAutoDefault(true);
  top->addWidget(ButtonMapa);
  top->addStretch(1);
  top->addWidget(LabelJazyk);
  top->addWidget(ComboJazyk);
  // What the view lays over the playfield and beside the diagram, on a row of its own, as on the
  // page, so that the view still fits a small screen.
  CheckBoxKroky = new QCheckBox(Tq(kStepsTitle), this);
  CheckBoxKroky->setToolTip(Tq(kStepsHint));
  CheckBoxKroky->setAccessibleName(CheckBoxKroky->text());
  CheckBoxKroky->setAccessibleDescription(CheckBoxKroky->toolTip());
  auto* toggles = new QHBoxLayout;
  toggles->addWidget(CheckBoxPole);
  toggles->addWidget(CheckBoxMapy);
  toggles->addWidget(CheckBoxKroky);
  toggles->addStretch(1);
  toggles->addWidget(LabelPole);
  toggles->addWidget(ButtonSdilet);
  toggles->addWidget(ButtonUloha);

  LabelZastaveni = new QLabel(this);
  LabelZastaveni->setWordWrap(true);
  LabelZastaveni->setTextInteractionFlags(Qt::TextSelectableByMouse);
  LabelZastaveni->setStyleSheet(QStringLiteral("color: #9a0090;"));
  // A screen reader says the line's text; what the line is comes with it.
  LabelZastaveni->setAccessibleDescription(Tq("Proč agent stojí"));
  // Its room stays when it goes, so that nothing under it jumps while the user aims at it.
  QSizePolicy keepRoom = LabelZastaveni->sizePolicy();
  keepRoom.setRetainSizeWhenHidden(true);
  LabelZastaveni->setSizePolicy(keepRoom);
  // The room that is kept is at least two lines high, so a sentence that wraps once appears
  // without pushing down what lies under it.
  LabelZastaveni->setMinimumHeight(2 * LabelZastaveni->fontMetrics().lineSpacing());
  LabelZastaveni->hide();

  LabelProcNeuci = new QLabel(this);
  LabelProcNeuci->setWordWrap(true);
  LabelProcNeuci->setTextInteractionFlags(Qt::TextSelectableByMouse);
  LabelProcNeuci->setToolTip(Tq(kDiagnosisHint));
  LabelProcNeuci->setAccessibleDescription(LabelProcNeuci->toolTip());
  ButtonNavrh = new QPushButton(this);
  ButtonNavrh->setAccessibleName(Tq(kDiagnosisFixName));
  ButtonNavrh->setToolTip(Tq(kDiagnosisFixHint));
  ButtonNavrh->setAccessibleDescription(ButtonNavrh->toolTip());
  LabelProcNeuci->hide();
  ButtonNavrh->hide();

  ViewSit = new NetworkView;
  // The diagram keeps only this address and does not own the network, so it has to be set again
  // whenever the session may show another one, as the handlers of NetworkReplaced and
  // SelectionChanged do.
  ViewSit->Diagram.SetNetwork(&session_.ShownNetwork());
  ViewSit->setAccessibleName(Tq(ControlName("ViewSit")));
  ViewSit->setAccessibleDescription(
      Tq("Neurony zbarvené podle výstupu, spojení podle váhy; kliknutím se vybere "
         "spojení či neuron a jeho váhu lze změnit. ") +
      Tq(kDiagramKeysHint));
  ViewSit->setToolTip(QString());
  // Needs both the switch and the diagram, so it can be called no earlier than here. It applies
  // the stored state of the switch, whose signal is not connected yet.
  ShowMaps();
  ButtonObrazekSite = new QPushButton(Tq("Uložit obrázek…"));
  ButtonObrazekSite->setToolTip(Tq("Uložit diagram sítě, jak je vidět, jako obrázek PNG nebo SVG"));
  ButtonObrazekSite->setAccessibleName(Tq("Uložit obrázek sítě"));
  ButtonExportSite = new QPushButton(Tq("Exportovat síť…"));
  ButtonExportSite->setToolTip(
      Tq("Uložit ukázanou síť jako model ONNX, který spustí i jiné programy "
         "(například ONNX Runtime), nebo jako kód v C, Pythonu či JavaScriptu"));
  ButtonExportSite->setAccessibleName(Tq("Exportovat síť jako model ONNX nebo kód"));
  auto* networkButtons = new QHBoxLayout;
  networkButtons->addStretch(1);
  networkButtons->addWidget(ButtonObrazekSite);
  networkButtons->addWidget(ButtonExportSite);
  auto* network = new QGroupBox(Tq(ControlCaption("BoxSit")));
  auto* networkLayout = new QVBoxLayout(network);
  networkLayout->setContentsMargins(6, 6, 6, 6);
  networkLayout->addWidget(ViewSit, 1);
  networkLayout->addLayout(networkButtons);

  LabelRychlost =
      Hint(new QLabel(Tq(ControlCaption("LabelRychlost"))), Tq(ControlHint("LabelRychlost")));
  EditRychlost = new QLineEdit;
  EditRychlost->setToolTip(Tq(ControlHint("EditRychlost")));
  LabelRychlost->setBuddy(EditRychlost);
  EditRychlost->setAccessibleName(LabelRychlost->text());
  LabelSetrvacnost =
      Hint(new QLabel(Tq(ControlCaption("LabelSetrvacnost"))), Tq(ControlHint("LabelSetrvacnost")));
  EditSetrvacnost = new QLineEdit;
  EditSetrvacnost->setToolTip(Tq(ControlHint("EditSetrvacnost")));
  LabelSetrvacnost->setBuddy(EditSetrvacnost);
  EditSetrvacnost->setAccessibleName(LabelSetrvacnost->text());
  connect(CheckBoxMapy, &QCheckBox::toggled, this, [this](bool on) {
    Settings().setValue(kMapsKey, on);
    RunHandler([this] { ShowMaps(); });
  });
  for (QLineEdit* edit : {EditRychlost, EditSetrvacnost}) {
    edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0,0000000")) + 16);
  }
  ButtonObrazekPrubehu = new QPushButton(Tq("Uložit obrázek…"));
  ButtonObrazekPrubehu->setToolTip(
      Tq("Uložit průběh učení, jak je vidět, jako obrázek PNG nebo SVG"));
  ButtonObrazekPrubehu->setAccessibleName(Tq("Uložit obrázek průběhu učení"));
  ButtonDataPrubehu = new QPushButton(Tq(kCurveDataCaption));
  ButtonDataPrubehu->setToolTip(Tq(kCurveDataHint));
  ButtonDataPrubehu->setAccessibleName(Tq(kCurveDataName));
  auto* rule = new QHBoxLayout;
  rule->addWidget(LabelRychlost);
  rule->addWidget(EditRychlost);
  rule->addSpacing(12);
  rule->addWidget(LabelSetrvacnost);
  rule->addWidget(EditSetrvacnost);
  rule->addStretch(1);
  rule->addWidget(ButtonObrazekPrubehu);
  rule->addWidget(ButtonDataPrubehu);

  ChartUceni = new LearningCurve;
  ChartUceni->setAccessibleName(Tq(ControlName("ChartUceni")));
  ChartUceni->setAccessibleDescription(
      Tq("Zásah, směr a chyba po naučených vzorech, s dřívějšími běhy. Šipky vlevo a "
         "vpravo krokují stavy běhu, klávesy 1 až 3 skryjí či ukážou dřívější běhy "
         "v pořadí legendy."));
  ChartUceni->View->setToolTip(QString());
  SliderHistorie = new QSlider(Qt::Horizontal);
  // Before anything asks for its accessible interface, which Qt then keeps.
  static const bool installed = [] {
    QAccessible::installFactory(HistorySliderFactory);
    return true;
  }();
  (void)installed;
  // Set before the slider can be asked for its accessible interface: the factory takes on only a
  // slider that already has this property. ShowHistory fills in the real text.
  SliderHistorie->setProperty(kValueText, QString());
  SliderHistorie->setAccessibleName(Tq(ControlName("SliderHistorie")));
  SliderHistorie->setToolTip(Tq(ControlHint("SliderHistorie")));
  // Page Up and Page Down move by five snapshots, the arrows by one.
  SliderHistorie->setPageStep(5);
  // The style takes the application's, whose hint pause it keeps; the slider owns it.
  auto* jump = new JumpToClickStyle;
  jump->setParent(SliderHistorie);
  SliderHistorie->setStyle(jump);

  ButtonNejlepsi = new QPushButton(Tq(ControlCaption("ButtonNejlepsi")));
  ButtonNejlepsi->setToolTip(Tq(ControlHint("ButtonNejlepsi")));
  ButtonPosledni = new QPushButton(Tq(ControlCaption("ButtonPosledni")));
  ButtonPosledni->setToolTip(Tq(ControlHint("ButtonPosledni")));
  ButtonPokracovat = new QPushButton(Tq(ControlCaption("ButtonPokracovat")));
  ButtonPokracovat->setToolTip(Tq(ControlHint("ButtonPokracovat")));
  for (QPushButton* button :
       {ButtonObrazekSite, ButtonExportSite, ButtonObrazekPrubehu, ButtonDataPrubehu,
        ButtonNejlepsi, ButtonPosledni, ButtonPokracovat}) {
    button->setAutoDefault(true);
    // Never narrower than its caption with room on both sides, however the row is squeezed.
    button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 24);
    button->setAccessibleDescription(button->toolTip());
  }
  auto* history = new QHBoxLayout;
  history->addWidget(SliderHistorie, 1);
  history->addWidget(ButtonNejlepsi);
  history->addWidget(ButtonPosledni);
  history->addWidget(ButtonPokracovat);
  LabelStav = new QLabel;
  LabelStav->setWordWrap(true);
  LabelStav->setAccessibleDescription(Tq("Co se ukazuje"));
  LabelHodnoceni = new QLabel;
  LabelHodnoceni->setWordWrap(true);
  LabelHodnoceni->setForegroundRole(QPalette::PlaceholderText);
  LabelHodnoceni->setAccessibleDescription(Tq("Jak se hodnotí"));

  auto* curve = new QGroupBox(Tq(ControlCaption("BoxPrubeh")));
  auto* curveLayout = new QVBoxLayout(curve);
  curveLayout->setContentsMargins(6, 6, 6, 6);
  curveLayout->addLayout(rule);
  curveLayout->addWidget(ChartUceni, 1);
  curveLayout->addLayout(history);
  curveLayout->addWidget(LabelStav);
  curveLayout->addWidget(LabelHodnoceni);

  auto* splitter = new QSplitter(Qt::Vertical);
  splitter->addWidget(network);
  splitter->addWidget(curve);
  PanelKroky = new StepPanel(run_.Recorded());
  PanelKroky->setMinimumHeight(180);
  PanelKroky->hide();
  // Kept because the switch of the step panel divides the height anew when the panel appears.
  splitter_ = splitter;
  splitter->addWidget(PanelKroky);
  // The diagram and the curve have equal factors and the panel none, so a taller window gives its
  // extra height to those two and not to the panel.
  splitter->setStretchFactor(0, 5);
  splitter->setStretchFactor(1, 5);
  splitter->setChildrenCollapsible(false);
  splitter->setAccessibleName(Tq("Síť a průběh učení"));
  splitter->setAccessibleDescription(Tq("Tažením předělu se dělí výška mezi síť a průběh učení"));
  // QSplitter numbers a handle by the widget that follows it and keeps handle 0 hidden. Handle 1
  // thus lies between the network and the curve, and handle 2 above the step panel at index 2.
  splitter->handle(1)->setAccessibleName(Tq("Předěl mezi sítí a průběhem učení"));
  splitter->handle(1)->setToolTip(splitter->accessibleDescription());
  splitter->handle(2)->setAccessibleName(Tq("Předěl nad panelem Krok za krokem"));
  splitter->handle(2)->setToolTip(splitter->accessibleDescription());

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addLayout(top);
  layout->addLayout(toggles);
  layout->addWidget(LabelZastaveni);
  auto* diagnosis = new QHBoxLayout;
  diagnosis->addWidget(LabelProcNeuci, 1);
  diagnosis->addWidget(ButtonNavrh, 0, Qt::AlignTop);
  layout->addLayout(diagnosis);
  layout->addWidget(splitter, 1);
  // Room for every caption, the legend's essentials and the curve's axis titles.
  setMinimumSize(layout->minimumSize().expandedTo(QSize(620, 740)));

  // A box is registered together with its label, so that a lesson hides or locks both. The
  // shortcuts in ConnectControls ask Barred by these same names; a name changed here must change
  // there too.
  lessonControls_.Add("ButtonSdilet", {ButtonSdilet});
  lessonControls_.Add("EditSeminko", {EditSeminko, LabelSeminko});
  lessonControls_.Add("ButtonOpakovat", {ButtonOpakovat});
  lessonControls_.Add("ButtonMapa", {ButtonMapa});
  lessonControls_.Add("CheckBoxPole", {CheckBoxPole});
  lessonControls_.Add("CheckBoxMapy", {CheckBoxMapy});
  lessonControls_.Add("CheckBoxKroky", {CheckBoxKroky});
  lessonControls_.Add("ViewSit", {ViewSit});
  lessonControls_.Add("ButtonNavrh", {ButtonNavrh});
  lessonControls_.Add("EditRychlost", {EditRychlost, LabelRychlost});
  lessonControls_.Add("EditSetrvacnost", {EditSetrvacnost, LabelSetrvacnost});
  lessonControls_.Add("ChartUceni", {ChartUceni});
  lessonControls_.Add("SliderHistorie", {SliderHistorie});
  lessonControls_.Add("ButtonNejlepsi", {ButtonNejlepsi});
  lessonControls_.Add("ButtonPosledni", {ButtonPosledni});
  lessonControls_.Add("ButtonPokracovat", {ButtonPokracovat});

  // Tab goes through every control from the seed box to "Pokračovat odsud", the diagram and the
  // chart with them, and from the last back to the first.
  ViewSit->setFocusPolicy(Qt::StrongFocus);
  // The card's box comes right after the diagram it belongs to. The language box, the steps switch
  // and its panel are missing here and are put into the chain below.
  const QList<QWidget*> order = {
      EditSeminko,      ButtonOpakovat, ButtonMapa,      CheckBoxPole,         CheckBoxMapy,
      ButtonSdilet,     ButtonUloha,    ViewSit,         ViewSit->EditVaha,    ButtonObrazekSite,
      ButtonExportSite, EditRychlost,   EditSetrvacnost, ButtonObrazekPrubehu, ButtonDataPrubehu,
      ChartUceni->View, SliderHistorie, ButtonNejlepsi,  ButtonPosledni,       ButtonPokracovat};
  // setTabOrder moves its second widget right behind the first, so the chain is laid pair by pair
  // from the front. In another order a later pair could pull a widget out of the place an earlier
  // one gave it.
  for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
  // Then "Krok za krokem" and its panel.
  const QList<QWidget*> steps = {ButtonPokracovat,           CheckBoxKroky,
                                 PanelKroky->RadioDalsiVzor, PanelKroky->ButtonDalsiKrok,
                                 PanelKroky->ButtonNaucit,   PanelKroky->LabelRadky};
  // The list begins with the last widget of the chain above, which is what joins the two chains.
  for (qsizetype i = 1; i < steps.size(); ++i) setTabOrder(steps[i - 1], steps[i]);
  // "Jazyk" stands at the end of the first row, and so after the map's button.
  setTabOrder(ButtonMapa, ComboJazyk);
  setTabOrder(ComboJazyk, CheckBoxPole);
  // The view opens with the diagram in focus, not a box whose Enter would act.
  ViewSit->setFocus();
}

// Ties the controls to their actions. What touches the run, such as repeating it, typing a weight
// or moving through the history, is passed to run_.Command; saving pictures or curve data and
// changing the language go through RunHandler. The handlers seldom redraw anything themselves,
// because the signals connected in ConnectRun do it.
void PreviewWindow::ConnectControls() {
  connect(ButtonOpakovat, &QPushButton::clicked, this,
          [this] { run_.Command([this] { ButtonOpakovatClick(ButtonOpakovat); }); });
  connect(ButtonMapa, &QPushButton::clicked, this, [this] { run_.Command([this] { OpenMap(); }); });
  // Enter repeats the run only with a seed typed: a stray Enter must not throw a network away.
  connect(EditSeminko, &QLineEdit::returnPressed, this, [this] {
    // The flag is cleared by ButtonOpakovatClick and by any setText, so one typed seed repeats the
    // run once and a second Enter does nothing.
    if (!EditSeminko->isModified()) return;
    run_.Command([this] { ButtonOpakovatClick(EditSeminko); });
  });
  connect(ButtonSdilet, &QPushButton::clicked, this,
          [this] { run_.Command([this] { ButtonSdiletClick(ButtonSdilet); }); });
  connect(ButtonUloha, &QPushButton::clicked, this,
          [this] { run_.Command([this] { ButtonUlohaClick(ButtonUloha); }); });
  // A link pasted anywhere but into a box (which pastes into itself) repeats its run.
  auto* paste = new QShortcut(QKeySequence::Paste, this);
  connect(paste, &QShortcut::activated, this,
          [this] { pair_.RequestLink(QGuiApplication::clipboard()->text()); });
  connect(CheckBoxPole, &QCheckBox::toggled, this, [this](bool on) {
    Settings().setValue(kFieldKey, on);
    // The choice is stored even while the view is closed, but the playfield is asked for the field
    // only when the view is open too; Open and closeEvent tell it again when that changes.
    RunHandler([this] { pair_.SetFieldWanted(open_ && CheckBoxPole->isChecked()); });
  });
  connect(ComboJazyk, &QComboBox::activated, this,
          [this] { RunHandler([this] { ComboJazykChange(ComboJazyk); }); });
  for (QLineEdit* edit : {EditRychlost, EditSetrvacnost}) {
    // editingFinished covers both Enter and leaving the box, so a rate typed just before a click
    // elsewhere is taken as well. Either box leads to the same handler, which reads both.
    connect(edit, &QLineEdit::editingFinished, this,
            [this, edit] { run_.Command([this, edit] { EditRychlostChanged(edit); }); });
  }
  connect(CheckBoxKroky, &QCheckBox::toggled, this, [this](bool on) {
    // Must come before the sizes are read, because QSplitter reports 0 for a hidden widget.
    PanelKroky->setVisible(on);
    if (on) {
      // The panel takes a third of the height from the diagram and the curve.
      QList<int> sizes = splitter_->sizes();
      const int total = sizes.value(0) + sizes.value(1) + sizes.value(2);
      // A panel that already has its minimum of 180 pixels leaves the division as the user set it.
      // The count is checked before sizes[2] is read, since indexing past the end of a QList is
      // not allowed.
      if (sizes.size() == 3 && sizes[2] < PanelKroky->minimumHeight()) {
        // A total of 1000 pixels is divided into 400, 300 and 300. The divisions round down, 703
        // giving 281, 210 and 210, and QSplitter shares out the two pixels left over.
        splitter_->setSizes({total * 2 / 5, total * 3 / 10, total * 3 / 10});
      }
      PanelKroky->Retake();
    } else {
      // The marks are kept by the diagram, not by the panel, so hiding the panel alone would leave
      // them painted.
      ViewSit->Diagram.SetMarked({});
      ViewSit->Refresh();
    }
  });
  PanelKroky->OnMarked = [this](const std::vector<DiagramItem>& marked) {
    ViewSit->Diagram.SetMarked(marked);
    ViewSit->Refresh();
  };
  // Fires for a drag, a click, a key and a screen reader alike, and for setValue from code too;
  // ShowHistory therefore blocks the signal while it moves the slider itself.
  connect(SliderHistorie, &QSlider::valueChanged, this,
          [this](int index) { run_.Command([this, index] { session_.SelectAt(index); }); });
  connect(ButtonNejlepsi, &QPushButton::clicked, this,
          [this] { run_.Command([this] { session_.SelectBest(); }); });
  connect(ButtonPosledni, &QPushButton::clicked, this,
          [this] { run_.Command([this] { session_.SelectLatest(); }); });
  connect(ButtonPokracovat, &QPushButton::clicked, this,
          [this] { run_.Command([this] { ButtonPokracovatClick(ButtonPokracovat); }); });
  connect(ButtonObrazekSite, &QPushButton::clicked, this,
          [this] { RunHandler([this] { SaveDiagramPicture(ButtonObrazekSite); }); });
  connect(ButtonObrazekPrubehu, &QPushButton::clicked, this,
          [this] { RunHandler([this] { SaveCurvePicture(ButtonObrazekPrubehu); }); });
  connect(ButtonDataPrubehu, &QPushButton::clicked, this,
          [this] { RunHandler([this] { SaveCurveData(ButtonDataPrubehu); }); });
  // The same commands from the diagram's and the chart's own menus.
  const auto menuItem = [this](QWidget* owner, QPushButton* button) {
    auto* action = new QAction(button->text(), owner);
    action->setToolTip(button->toolTip());
    // The menu presses the button instead of calling its action, so a disabled button does nothing
    // from the menu either. The caption and the hint are copied once, here, and do not follow
    // later changes of the button.
    connect(action, &QAction::triggered, button, &QPushButton::click);
    owner->addAction(action);
    owner->setContextMenuPolicy(Qt::ActionsContextMenu);
  };
  connect(ButtonExportSite, &QPushButton::clicked, this,
          [this] { run_.Command([this] { ExportNetwork(ButtonExportSite); }); });
  menuItem(ViewSit, ButtonObrazekSite);
  menuItem(ViewSit, ButtonExportSite);
  menuItem(ChartUceni->View, ButtonObrazekPrubehu);
  menuItem(ChartUceni->View, ButtonDataPrubehu);
  ChartUceni->OnPointClicked = [this](std::size_t runIndex, std::uint64_t id) {
    run_.Command([=, this] { session_.SelectNearest(runIndex, id); });
  };
  ViewSit->OnWeightTyped = [this](const DiagramItem& item, const QString& text) {
    // The item arrives as a reference to the diagram's own selection. The lambda keeps a copy, so
    // the command still works on the item typed into even if the selection is changed or released
    // while it runs.
    run_.Command([=, this] { TypeWeight(item, text); });
  };
  // Also called when the selection is released, which takes the large map off the playfield.
  ViewSit->OnSelected = [this](const DiagramItem&) { TellMapNeuron(); };
  ViewSit->OnWeightStep = [this](const DiagramItem& item, double step) {
    run_.Command([=, this] { StepWeight(item, step); });
  };

  const auto shortcut = [this](const QKeySequence& keys, auto action) {
    auto* made = new QShortcut(keys, this);
    // A focused widget that accepts the key's ShortcutOverride keeps the key. The diagram does so
    // for plain arrows and a text box for its cursor keys, so Left and Right step through the
    // history only when the focus is elsewhere.
    made->setContext(Qt::WindowShortcut);
    connect(made, &QShortcut::activated, this, [this, action] { run_.Command(action); });
  };
  // No key does what a control the lesson hides or locks would.
  const auto history = [this] { return !lessonControls_.Barred("SliderHistorie"); };
  shortcut(QKeySequence(Qt::Key_Left), [this, history] {
    if (history()) session_.StepSelection(-1);
  });
  shortcut(QKeySequence(Qt::Key_Right), [this, history] {
    if (history()) session_.StepSelection(1);
  });
  shortcut(QKeySequence(Qt::Key_Home), [this, history] {
    if (history()) session_.SelectFirst();
  });
  shortcut(QKeySequence(Qt::Key_End), [this, history] {
    if (history()) session_.SelectLatest();
  });
  // Reached from the weight card's box as well while nothing is typed in it: the view's event
  // filter then keeps the box from claiming Ctrl+Z for its own text.
  shortcut(QKeySequence::Undo, [this] {
    if (!lessonControls_.Barred("ViewSit")) run_.Recorded().UndoEdit();
  });
}

// Makes the widgets follow the run. Qt calls slots in the order they were connected, so for a
// signal connected twice the step panel follows first and the diagram and the texts are renewed
// after it.
void PreviewWindow::ConnectRun() {
  connect(&pair_, &WindowPair::ViewRequested, this,
          [this](ViewRequest request) { run_.Command([this, request] { Answer(request); }); });
  connect(&run_, &RunModel::SeedChanged, this, [this] { ShowSeed(); });
  // The steps follow the network shown: a batch, an edit, another snapshot, a new rule.
  const auto follow = [this] {
    // A hidden panel is left behind on purpose of cost only until it is shown, when the switch
    // calls Retake.
    if (PanelKroky->isVisible()) PanelKroky->Follow();
  };
  connect(&run_, &RunModel::NetworkReplaced, this, follow);
  connect(&run_, &RunModel::BatchEnded, this, follow);
  connect(&run_, &RunModel::NetworkEdited, this, follow);
  connect(&run_, &RunModel::SelectionChanged, this, follow);
  connect(&run_, &RunModel::RuleChanged, this, follow);
  connect(&run_, &RunModel::LessonChanged, this, [this] {
    // The new lesson has to be applied before ShowHistory, which sets the buttons by the history
    // and ends by putting the lesson's bars back over them.
    lessonControls_.Apply(run_.Recorded().CurrentLesson());
    ShowHistory();
  });
  connect(&run_, &RunModel::NetworkReplaced, this, [this] {
    // The selected item may not exist in the new network, so it is released first. Through Select
    // this also drops the focus, hides the weight card and, by OnSelected, withdraws the map from
    // the playfield.
    ViewSit->Select({});
    ViewSit->Diagram.SetNetwork(&session_.ShownNetwork());
    ShowSeed();
    ShowNames();
    ShowNotes();
    ShowHistory();
    ViewSit->Refresh();
  });
  connect(&run_, &RunModel::Ticked, this, [this] {
    // The names depend on the topology text, which may have been changed since the last tick.
    ShowNames();
    ViewSit->Refresh();
    ShowWeightCard();
  });
  connect(&run_, &RunModel::BatchStarting, this, [this] {
    // An invalid timer makes the first step of the batch draw at once, however recently the
    // previous batch was drawn.
    lastDrawn_.invalidate();
    PanelKroky->setEnabled(false);
  });
  connect(&run_, &RunModel::BatchStep, this, [this] {
    // Draws at most once in 50 ms: with steps at 0, 20, 40 and 60 ms it draws at 0 and 60. The
    // last steps may go undrawn, which is why BatchEnded refreshes the diagram without asking the
    // timer.
    if (!lastDrawn_.isValid() || lastDrawn_.elapsed() >= kRedrawMilliseconds) {
      ViewSit->Refresh();
      lastDrawn_.start();
    }
  });
  connect(&run_, &RunModel::BatchEnded, this, [this] {
    PanelKroky->setEnabled(true);
    ViewSit->Refresh();
    ShowNotes();
    ShowWeightCard();
  });
  connect(&run_, &RunModel::HistoryChanged, this, [this] {
    ShowHistory();
    if (session_.LastBatch().Steps > 0) ShowNotes();
  });
  connect(&run_, &RunModel::SelectionChanged, this, [this] {
    // Choosing another snapshot can change which network the session shows, so the diagram's
    // pointer is renewed before anything is painted.
    ViewSit->Diagram.SetNetwork(&session_.ShownNetwork());
    ShowHistory();
    ShowNotes();
    ViewSit->Refresh();
    ShowWeightCard();
  });
  connect(&run_, &RunModel::RuleChanged, this, [this] {
    ShowRule();
    ShowDiagnosis();
  });
  connect(&run_, &RunModel::NetworkEdited, this, [this] {
    ViewSit->Refresh();
    ShowWeightCard();
    ShowDiagnosis();
  });
  connect(ButtonNavrh, &QPushButton::clicked, this, [this] {
    run_.Command([this] {
      // Worked out anew at the click instead of being kept from the last showing, so that the fix
      // applied belongs to the present state. If the finding has gone, or has no fix, the click
      // does nothing.
      const std::optional<Diagnosis> finding = ShownDiagnosis(session_);
      if (!finding || !finding->Fix) return;
      try {
        ApplyDiagnosisFix(run_.Recorded(), *finding->Fix);
      } catch (const NetworkTooLargeError& e) {
        ShowErrorMessage(TooLargeMessage(e));
      } catch (const RunRefusedError& e) {
        ShowErrorMessage(std::string(e.what()));
      }
    });
  });
  connect(&run_, &RunModel::StallChanged, this, [this] { ShowStall(); });
}

// Only a view destroyed while still open has a place left to store, since closeEvent has already
// stored it otherwise. The open flag stays true from Open, so the view returns at the next start.
// pair_ is still asked for the main window's frame here and must outlive this window.
PreviewWindow::~PreviewWindow() {
  if (!everShown_ || !open_) return;
  Settings settings;
  RememberPlace(settings);
}

bool PreviewWindow::WasOpen() { return Settings().value(kOpenKey, false).toBool(); }

// Stores whether to open at the next start. The size and place are added only once the window has
// been shown, because before that its frame and position are not those the user saw.
void PreviewWindow::Remember(bool open) {
  Settings settings;
  settings.setValue(kOpenKey, open);
  if (everShown_) RememberPlace(settings);
}

// The offset runs from corner to corner of the two frames: a main window at (100, 50) and a view
// at (760, 50) give (660, 0). Without a valid main frame the size is still stored and the earlier
// offset is kept.
void PreviewWindow::RememberPlace(QSettings& settings) {
  settings.setValue(kSizeKey, size());
  const QRect main = pair_.MainFrame();
  if (!main.isValid()) return;
  offset_ = frameGeometry().topLeft() - main.topLeft();
  settings.setValue(kOffsetKey, *offset_);
}

// A closed view opens on any request but Close. An open one comes to the front when it is
// minimised, whatever the request, or when Open is asked; otherwise it closes. One command can
// thus both show and hide the view.
void PreviewWindow::Answer(ViewRequest request) {
  // An open view that is not visible counts as minimised too, so that a request brings it back
  // instead of closing something the user cannot see.
  const bool minimised = isMinimized() || (open_ && !isVisible());
  if (!open_) {
    if (request != ViewRequest::Close) Open();
    return;
  }
  if (minimised || request == ViewRequest::Open) {
    // Back to the front, as it was before it was minimised.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
    return;
  }
  close();
}

// The order matters. Place runs while everShown_ still tells whether the frame's size is known;
// everShown_ is set before Remember, which otherwise would not store the place. open_ is true
// before the texts are renewed, because the stall line, the diagnosis and the map's neuron count
// as none in a closed view.
void PreviewWindow::Open() {
  // Beside the main window wherever that is now: where the user last left the view, or anew.
  Place();
  open_ = true;
  show();
  raise();
  activateWindow();
  everShown_ = true;
  Remember(true);
  pair_.SetViewOpen(true);
  pair_.SetFieldWanted(CheckBoxPole->isChecked());
  TellMapNeuron();
  ShowSeed();
  ShowNames();
  ShowNotes();
  ShowHistory();
  ShowStall();
  ViewSit->Refresh();
}

// Chooses where the view goes and how large it is, in frame sizes, and leaves the geometry itself
// to PlaceView. Must run before show, so that the window does not appear in one place and jump to
// another.
void PreviewWindow::Place() {
  const QRect main = pair_.MainFrame();
  // The screen is the one under the middle of the main window, or the primary one when that is
  // unknown or lies off every screen. With no screen at all the window stays as it is.
  const QScreen* screen = main.isValid() ? QGuiApplication::screenAt(main.center()) : nullptr;
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  // The frame adds a title bar and borders around the window's own size; before the window was
  // ever shown it is not known, and the main window's serves.
  QSize frame = frameGeometry().size() - geometry().size();
  // Before the first showing the two geometries do not differ yet and the frame comes out as 0 x
  // 0, which would let the title bar reach past the room that was found.
  if (!everShown_) frame = frame.expandedTo(pair_.Decoration());
  // A window of 760 x 860 with a frame of 2 x 32 asks for 762 x 892.
  const QSize size = this->size() + frame;
  std::vector<QRect> screens;
  for (const QScreen* s : QGuiApplication::screens()) screens.push_back(s->availableGeometry());
  // The main window stays where the user has it, unless the screen leaves no room beside it.
  const PairPlace place =
      PlaceView(main.isValid() ? main : QRect(QPoint(), QSize(0, 0)),
                main.top() + pair_.MainControlsHeight(), size, minimumSize() + frame,
                main.isValid() ? offset_ : std::nullopt, screens, screen->availableGeometry());
  // The main window is asked to move only when PlaceView returned another corner for it, so an
  // ordinary opening leaves it untouched.
  if (main.isValid() && place.Main != main.topLeft()) pair_.RequestMainWindowMove(place.Main);
  // resize takes the size without the frame, so the frame is taken off again, 762 x 892 becoming
  // 760 x 860. move places the frame's corner and needs no such correction.
  resize(place.View.size() - frame);
  move(place.View.topLeft());
}

// The base class decides first, and an ignored close changes nothing here. open_ is cleared before
// TellMapNeuron, which by that withdraws the map. The switches keep their state, so the next Open
// lays the same things over the playfield again.
void PreviewWindow::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (!event->isAccepted()) return;
  open_ = false;
  // Closed because the program ends: it opens again at the next start.
  Remember(pair_.Ending());
  pair_.SetFieldWanted(false);
  TellMapNeuron();
  pair_.SetViewOpen(false);
}

void PreviewWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Minimising and restoring leave open_ as it is; the pair is told again so that it hears of the
  // change of state even though the answer is the same.
  if (event->type() == QEvent::WindowStateChange && open_) pair_.SetViewOpen(true);
}

// The source is called at every paint, so newly computed maps appear without another call here,
// and their version tells the diagram when its pictures are out of date. An empty source turns the
// maps off.
void PreviewWindow::ShowMaps() {
  if (CheckBoxMapy->isChecked()) {
    ViewSit->Diagram.SetMaps([this] { return DiagramMaps{run_.Maps(), run_.MapsVersion()}; });
  } else {
    ViewSit->Diagram.SetMaps({});
  }
  ViewSit->Refresh();
  TellMapNeuron();
}

// Names the neuron whose map is laid over the playfield, or none. It needs an open view, the maps
// switched on and a selected neuron past the input layer; a selected connection gives none.
// Whatever changes one of these has to call this again, as Open, closeEvent, ShowMaps and
// OnSelected do.
void PreviewWindow::TellMapNeuron() {
  const DiagramItem& selected = ViewSit->Diagram.Selected();
  std::optional<std::pair<int, int>> neuron;
  if (open_ && CheckBoxMapy->isChecked() && selected.What == DiagramItem::Kind::Neuron &&
      selected.Layer >= 1) {
    neuron = std::pair{selected.Layer, selected.Neuron};
  }
  pair_.SetMapNeuron(neuron);
}

void PreviewWindow::ShowSeed() {
  const QString seed = QString::number(session_.Trainer().RunSeed());
  // A box in focus is left alone, since setText would wipe a half-typed seed and clear the flag
  // that lets Enter use it. An equal text is not set again, which keeps the cursor and the
  // selection.
  if (EditSeminko->text() != seed && !EditSeminko->hasFocus()) EditSeminko->setText(seed);
}

void PreviewWindow::ShowNames() {
  // The inputs as the topology box now feeds them, the outputs as the play tick reads them.
  const auto list = [](const std::vector<std::string>& names) {
    QStringList out;
    for (const std::string& name : names) out << QString::fromStdString(name);
    return out;
  };
  // A topology whose first field is 4 or more takes the names for four coordinates, a first field
  // of 2 those for two differences, by the same test that chooses the inputs fed to the network.
  ViewSit->Diagram.SetNames(list(InputNames(UsesFourInputs(session_.Topology()))),
                            list(OutputNames()));
}

// Overwrites whatever stands in both boxes with the rule in force, so text that was not taken is
// lost here.
void PreviewWindow::ShowRule() {
  const LearningRule& rule = session_.Trainer().Rule;
  EditRychlost->setText(RuleText(rule.Rate));
  EditSetrvacnost->setText(RuleText(rule.Momentum));
}

// Both boxes are read whichever one was left, because the rule is taken as a pair. TypeRule
// returns the reason when it refuses and nothing when it agrees; in both cases the boxes are
// rewritten, so an accepted number also appears in the program's own form.
void PreviewWindow::EditRychlostChanged(QObject* /*Sender*/) {
  const std::optional<std::string> refusal = run_.Recorded().TypeRule(
      EditRychlost->text().toStdString(), EditSetrvacnost->text().toStdString());
  // The boxes show the rule in force before a message box takes the focus from them.
  ShowRule();
  if (refusal) ShowErrorMessage(*refusal);
}

void PreviewWindow::ShowNotes() {
  LabelPole->setText(QString::fromStdString(FieldNote(session_)));
  LabelPole->setVisible(!LabelPole->text().isEmpty());
  LabelHodnoceni->setText(QString::fromStdString(ScoringNote(session_)));
}

// Brings the chart, the slider, the buttons and the state line to what the session shows now. It
// only reads the session, so it can be called after any change, and the handlers of several
// signals do so.
void PreviewWindow::ShowHistory() {
  ChartUceni->ShowHistories(session_);
  const std::optional<ShownSnapshot>& shown = session_.Shown();
  const HistorySpan span = session_.Span();
  {
    // setRange can shift the value and setValue changes it; either would emit valueChanged and
    // send SelectAt back to the session in the middle of showing what it has just selected.
    const QSignalBlocker quiet(SliderHistorie);
    // Ten snapshots give the range 0 to 9. With none the upper end would be -1, so it is held at
    // 0, and the slider is disabled for none or one, where there is nowhere to move.
    SliderHistorie->setRange(0, std::max(span.Count - 1, 0));
    SliderHistorie->setValue(span.At);
    SliderHistorie->setEnabled(span.Count > 1);
  }
  SliderHistorie->setProperty(kValueText, QString::fromStdString(HistoryPlaceText(session_)));
  // Announced only after the property holds the new text, because a screen reader answers the
  // event by reading that property.
  if (SliderHistorie->isVisible()) {
    QAccessibleValueChangeEvent changed(SliderHistorie, SliderHistorie->value());
    QAccessible::updateAccessibility(&changed);
  }
  const Snapshot* entry = session_.ShownEntry();
  const std::optional<std::size_t> best = session_.Histories().Current().Best();
  ButtonNejlepsi->setEnabled(best.has_value());
  ButtonPosledni->setEnabled(shown.has_value());
  ButtonPokracovat->setEnabled(entry != nullptr);
  LabelStav->setText(QString::fromStdString(ShownStateLine(session_)));
  // Has to stay last: it ends by reapplying the lesson's bars, which the setEnabled calls above
  // may just have overruled.
  ShowDiagnosis();
}

void PreviewWindow::ShowStall() {
  const std::optional<Stall>& stall = session_.CurrentStall();
  if (!stall || !open_) {
    LabelZastaveni->hide();
    return;
  }
  LabelZastaveni->setText(
      QString::fromStdString(StallLine(*stall, session_.Topology(), CheckBoxPole->isChecked())));
  LabelZastaveni->show();
}

void PreviewWindow::ShowDiagnosis() {
  // A closed view is not diagnosed at all; Open asks again through ShowHistory.
  const std::optional<Diagnosis> finding = open_ ? ShownDiagnosis(session_) : std::nullopt;
  LabelProcNeuci->setVisible(finding.has_value());
  // A finding without a fix shows its line alone. The button's caption comes from the fix, so it
  // changes with the finding.
  ButtonNavrh->setVisible(finding && finding->Fix);
  if (finding) {
    LabelProcNeuci->setText(QString::fromStdString(DiagnosisLine(*finding)));
    if (finding->Fix) ButtonNavrh->setText(QString::fromStdString(finding->Fix->Caption));
  }
  // What the lesson hides or locks stays so, whatever the history and the findings allow.
  lessonControls_.Reapply();
}

// Passes the selected weight's present value to the card. A hidden card, or one being typed into,
// is left alone by ShowWeight itself, so this may be called on every tick.
void PreviewWindow::ShowWeightCard() {
  const DiagramItem& selected = ViewSit->Diagram.Selected();
  if (selected.What == DiagramItem::Kind::None) return;
  const std::optional<double> value = session_.WeightAt(PlaceOf(selected));
  if (value) ViewSit->ShowWeight(*value);
}

// When the text is taken the box keeps it selected for the next value. When it is refused, the
// weight in force is put back before the message appears, so the box is already right when the
// message box closes.
void PreviewWindow::TypeWeight(const DiagramItem& item, const QString& text) {
  std::string error;
  if (run_.Recorded().TypeWeight(PlaceOf(item), text.toStdString(), &error)) {
    ViewSit->WeightTaken();
    return;
  }
  // Nothing changed: the box shows the weight as it is, and keeps the focus for another try.
  if (const std::optional<double> value = session_.WeightAt(PlaceOf(item))) {
    ViewSit->WeightRefused(*value);
  }
  ShowErrorMessage(error);
}

// Adds to the weight the session holds now, not to the rounded text in the card. One notch of the
// wheel takes 0.35 to 0.45, or to 0.36 with Shift. The card follows through the NetworkEdited
// signal.
void PreviewWindow::StepWeight(const DiagramItem& item, double step) {
  const std::optional<double> value = session_.WeightAt(PlaceOf(item));
  if (!value) return;
  std::string error;
  if (!run_.Recorded().EditWeight(PlaceOf(item), *value + step, &error)) ShowErrorMessage(error);
}

void PreviewWindow::ButtonPokracovatClick(QObject* /*Sender*/) {
  try {
    run_.Recorded().ContinueFromShown();
  } catch (const NetworkTooLargeError& e) {
    ShowErrorMessage(TooLargeMessage(e));
  }
}

// Choosing the language already stored does nothing. Otherwise the choice is only stored and a
// note shown; the captions already on the screen keep their language.
void PreviewWindow::ComboJazykChange(QObject* /*Sender*/) {
  const Language chosen = ComboJazyk->currentIndex() == 1 ? Language::English : Language::Czech;
  if (chosen == StoredLanguage()) return;
  StoreLanguage(chosen);
  ShowInformationMessage(QString::fromStdString(LanguageChangeNote(chosen)));
}

void PreviewWindow::OpenMap() {
  // Made at the first use and shown again later, so the dialog keeps its state between openings.
  // As a child of this window it is destroyed with it.
  if (!MapDialog) MapDialog = new RunMapDialog(run_, this);
  MapDialog->show();
  MapDialog->raise();
  MapDialog->activateWindow();
}

// A run without a recipe has no link, and the clipboard is then left untouched. The tip under the
// button is the only sign that the copying worked.
void PreviewWindow::ButtonSdiletClick(QObject* /*Sender*/) {
  const std::optional<Recipe>& recipe = run_.Recorded().CurrentRecipe();
  if (!recipe) {
    ShowErrorMessage(std::string(kNoRecipeMessage));
    return;
  }
  QGuiApplication::clipboard()->setText(QString::fromStdString(RecipeLink(*recipe)));
  QToolTip::showText(ButtonSdilet->mapToGlobal(QPoint(0, ButtonSdilet->height())),
                     Tq(kLinkCopiedMessage), ButtonSdilet);
}

void PreviewWindow::ButtonUlohaClick(QObject* /*Sender*/) {
  if (FormUloha == nullptr) {
    FormUloha = new LessonForm(run_.Recorded(), this);
    // Closing the form destroys it, so the next click must find FormUloha null in order to make a
    // new one; while it is open, a click only brings it to the front.
    FormUloha->setAttribute(Qt::WA_DeleteOnClose);
  }
  FormUloha->show();
  FormUloha->raise();
  FormUloha->activateWindow();
}

void PreviewWindow::ButtonOpakovatClick(QObject* /*Sender*/) {
  // The seed typed is used: Enter in the box needs a new one before it repeats again.
  EditSeminko->setModified(false);
  // ReadSeed gives nothing for text it cannot read as a seed; the run is then left as it is and no
  // network is thrown away.
  const std::optional<std::uint64_t> seed = ReadSeed(EditSeminko->text().toStdString());
  if (!seed) {
    // As the rate and momentum boxes do, the box shows the seed in force again, ready to be
    // typed over.
    EditSeminko->setText(QString::number(session_.Trainer().RunSeed()));
    EditSeminko->selectAll();
    ShowErrorMessage(std::string(Tr(kBadSeedMessage)));
    return;
  }
  // A refusal is reported and the window goes on. Exceptions of other kinds are not caught here
  // and pass on to the caller.
  try {
    run_.Recorded().RepeatRun(*seed);
  } catch (const NetworkTooLargeError& e) {
    ShowErrorMessage(TooLargeMessage(e));
  } catch (const RunRefusedError& e) {
    ShowErrorMessage(std::string(e.what()));
  }
}

namespace {

QString PictureFilter() { return Tq("Obrázek PNG (*.png);;Obrázek SVG (*.svg)"); }
QString DataFilter() {
  return Tq(kCurveCsvChoice) + QStringLiteral(" (*.csv);;") + Tq(kCurveEventsChoice) +
         QStringLiteral(" (*.tfevents)");
}
// The JavaScript choice covers two endings, so ExportNetwork passes five suffixes for these four
// filters.
QString ExportFilter() {
  return Tq(
      "Model ONNX (*.onnx);;Hlavičkový soubor C (*.h);;Modul Pythonu (*.py);;Modul JavaScriptu "
      "(*.js *.mjs)");
}

}  // namespace

// Each kind of file has a dialog object of its own that keeps its last name, so the starting
// folder is set only while there is none. False means the user cancelled. The name gets its ending
// before the return, because the callers choose the format by that ending.
bool PreviewWindow::ChooseFile(FileDialog& dialog, const QString& filter,
                               const QStringList& suffixes) {
  dialog.Filter = filter;
  dialog.ConfirmOverwrite = true;
  if (dialog.FileName.isEmpty()) {
    dialog.InitialDir = StartFolder(QCoreApplication::applicationDirPath());
  }
  if (!dialog.Execute(this)) return false;
  dialog.FileName = WithSuffix(dialog.FileName, suffixes, dialog.SelectedFilter);
  return true;
}

// Reports a failed write with the path as the platform spells it, so the callers need no handling
// of their own. Only FileWriteError is caught.
void PreviewWindow::Write(const QString& fileName, const QByteArray& content) {
  try {
    WriteFile(fileName, content);
  } catch (const FileWriteError&) {
    ShowErrorMessage(SaveFailedMessage(QDir::toNativeSeparators(fileName).toStdString()));
  }
}

void PreviewWindow::SaveDiagramPicture(QObject* /*Sender*/) {
  if (!ChooseFile(DiagramDialog, PictureFilter(), {QStringLiteral("png"), QStringLiteral("svg")})) {
    return;
  }
  const QString& fileName = DiagramDialog.FileName;
  Write(fileName, DiagramPicture(PictureFormatOf(fileName), ViewSit->size()));
}

void PreviewWindow::SaveCurvePicture(QObject* /*Sender*/) {
  if (!ChooseFile(CurveDialog, PictureFilter(), {QStringLiteral("png"), QStringLiteral("svg")})) {
    return;
  }
  const QString& fileName = CurveDialog.FileName;
  Write(fileName, CurvePicture(PictureFormatOf(fileName), ChartUceni->View->size()));
}

void PreviewWindow::SaveCurveData(QObject* /*Sender*/) {
  if (!ChooseFile(DataDialog, DataFilter(), {QStringLiteral("csv"), QStringLiteral("tfevents")})) {
    return;
  }
  // Only the current run's history is written, although the chart may show earlier runs too.
  const RunHistory& history = session_.Histories().Current();
  // TensorBoard reads any file whose name holds "tfevents".
  const bool events =
      QFileInfo(DataDialog.FileName).suffix().toLower() == QStringLiteral("tfevents");
  // A name such as run.tfevents gets the event file; any other ending gets the curve as text.
  Write(DataDialog.FileName,
        QByteArray::fromStdString(events ? HistoryEventFile(history, EventWallTime())
                                         : CurveText(CurvePoints(history))));
}

void PreviewWindow::ExportNetwork(QObject* /*Sender*/) {
  if (!ChooseFile(ExportDialog, ExportFilter(),
                  {QStringLiteral("onnx"), QStringLiteral("h"), QStringLiteral("py"),
                   QStringLiteral("js"), QStringLiteral("mjs")})) {
    return;
  }
  const QString& fileName = ExportDialog.FileName;
  // An ending that names no known kind falls back to the ONNX model.
  const NetworkExport kind = NetworkExportOfEnding(QFileInfo(fileName).suffix().toStdString())
                                 .value_or(NetworkExport::Onnx);
  QByteArray content;
  // The content is made in full before the file is touched, so a network that cannot be exported
  // leaves an existing file as it was. The message depends on whether a model or code was asked
  // for.
  try {
    content = QByteArray::fromStdString(ShownNetworkExport(session_, kind));
  } catch (const std::invalid_argument&) {
    ShowErrorMessage(
        std::string(Tr(kind == NetworkExport::Onnx ? kNoModelMessage : kNoCodeMessage)));
    return;
  }
  Write(fileName, content);
}

// The copy carries over the selection, the focus, the marked steps and the source of the maps, so
// the picture shows them as the view does. Only the pointer's card and the hint on keys are left
// out.
QByteArray PreviewWindow::DiagramPicture(PictureFormat format, const QSize& size) const {
  // A copy, so that the pointer's card stays out of the picture and the view's own drawing is
  // left alone.
  NetworkDiagram diagram = ViewSit->Diagram;
  diagram.SetHover({}, {});
  diagram.SetHintShown(false);
  const QFont font = ViewSit->font();
  return PictureFile(format, size, ViewSit->devicePixelRatioF(), Tq("TavoMove – síť"),
                     [&](QPainter& painter, const QRectF& area) {
                       // A painter on an image or an SVG file starts with a default font; the
                       // view's own keeps the texts as they are on the screen.
                       painter.setFont(font);
                       diagram.Paint(painter, area);
                     });
}

// Unlike the diagram, the chart is not copied: the shown curve draws itself into the given
// painter, so the picture has the runs that are visible at the moment.
QByteArray PreviewWindow::CurvePicture(PictureFormat format, const QSize& size) const {
  return PictureFile(
      format, size, ChartUceni->View->devicePixelRatioF(), Tq("TavoMove – průběh učení"),
      [this](QPainter& painter, const QRectF& area) { ChartUceni->Render(painter, area); });
}

// Compares without regard to case, so Net.SVG gives SVG; any other ending, or none, gives PNG.
PictureFormat PreviewWindow::PictureFormatOf(const QString& fileName) {
  return QFileInfo(fileName).suffix().compare(QStringLiteral("svg"), Qt::CaseInsensitive) == 0
             ? PictureFormat::Svg
             : PictureFormat::Png;
}
