// The lines the network view shows, in Czech and UTF-8, made from the session's state, so that
// the windows and the web page say the same: the scores of a point, the card of a point on the
// curve, what is shown, how the run is scored, why the agent stands still, and the names of the
// earlier runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "run/catalogue.h"
#include "run/session.h"
#include "run/view_model.h"

// Numbers as the shown language writes them (a decimal comma and thin groups in Czech, a point and
// commas in English; ShownGrouped of run/catalogue.h groups whole numbers):
// a count held in a double: grouped when it is a whole number that fits, else as "%.15g";
std::string ShownCount(double value);
// a share as a percentage with one decimal ("12,5 %"); "–" for a share not measured;
std::string ShownPercent(double share);
// a value to ten significant digits, as FormatReal ("-0,1234567891");
std::string ShownReal(double value);
// a value with `decimals` digits after the decimal mark ("0,200").
std::string ShownFixed(double value, int decimals);

// The scores of one point in one line, as above the learning curve.
std::string ScoreLine(const CurvePoint& point);
// The line above the curve for what `session` shows: its scores, or that it has none yet.
std::string ShownScoreLine(const RunSession& session);
// The exact figures of one point, one per line, as the card under the pointer shows them.
std::string PointCard(const CurvePoint& point);

// What the view shows: the run as it is, or which snapshot of which run, with its scores.
std::string ShownStateLine(const RunSession& session);

// How the run is scored now, and, after a long batch, how many points it added in how many
// steps (RunSession::LastBatch); the network too large to be scored says so.
std::string ScoringNote(const RunSession& session);

// The note beside "Pole kroků" when the network is too large for the steering field; empty
// otherwise.
std::string FieldNote(const RunSession& session);

// Why the agent stands still short of the target, and what helps; `fieldShown` when the steering
// field is on the playfield, which marks the spot.
std::string StallLine(const Stall& stall, const std::string& topology, bool fieldShown);

// The names beside the input neurons, as the topology box feeds them (four inputs: the agent's
// and the target's coordinates; two: their differences), and beside the output neurons.
std::vector<std::string> InputNames(bool fourInputs);
std::vector<std::string> OutputNames();

// Input weights a neuron's card lists before it says how many more there are.
inline constexpr std::int32_t kCardWeights = 12;

// The card of neuron or connection `place` of `network`, line by line, every value to ten
// significant digits with a decimal comma: a connection's ends, weight and momentum term; an
// input neuron's value; another neuron's bias weight, sum, output, delta and first input weights.
// Neurons of the first and the last layer are named by `inputNames` and `outputNames`. Empty for
// a place the network lacks.
std::vector<std::string> DiagramCard(const TAVO_NETWORK& network, const DiagramPlace& place,
                                     const std::vector<std::string>& inputNames,
                                     const std::vector<std::string>& outputNames);

// The diagram's note where `hidden` layers between its first and last columns are left out.
std::string HiddenLayersText(std::int32_t hidden);

// The heading of a column of the diagram: the inputs, the outputs or a hidden layer, with its
// neurons' count ("Vrstva 1 (5)").
std::string ColumnHeading(std::int32_t layer, std::int32_t layers, std::int32_t neurons);
// What the diagram says of a network without layers.
inline constexpr const char* kEmptyNetworkText = N_("Síť je prázdná");
// The label of a bias weight's box in the weight card ("Práh (bias) 1-2:").
std::string BiasBoxLabel(std::int32_t layer, std::int32_t neuron);

// The learning curve's series and axis as the legend and the axis name them.
inline constexpr const char* kExamplesAxisTitle = N_("Naučené vzory");
inline constexpr const char* kDirectionSeries = N_("Směr (%)");
inline constexpr const char* kAbandonedSeries = N_("Opuštěná větev (zásah)");
inline constexpr const char* kRuleChangeSeries = N_("Změna rychlosti či setrvačnosti");
// The axes of the hit rate and direction and of the error, named alike in the legend; the
// marker of the state shown.
inline constexpr const char* kPercentAxisTitle = N_("Zásah, směr (%)");
inline constexpr const char* kErrorAxisTitle = N_("Chyba");
inline constexpr const char* kShownStateSeries = N_("Ukázaný stav");
// What the caption under the diagram adds: how to choose a neuron or a connection and edit it.
inline constexpr const char* kDiagramLegendHint =
    N_("  ·  Kliknutím či šipkami vyberete neuron či spojení, Enterem změníte váhu");
// The label of a connection's weight box in the weight card ("Váha 0-1 → 1-2:").
std::string WeightBoxLabel(std::int32_t fromLayer, std::int32_t input, std::int32_t layer,
                           std::int32_t neuron);

// The page's status lines after its own commands: a network saved as the file `name`, loaded,
// the run's link put in the address bar (and the clipboard, or refused by it), a link's run
// repeated, or cut short by `refusal` (a step the run could not take).
std::string SavedToFileNote(const std::string& name);
inline constexpr const char* kLoadedFromFileNote = N_("Síť se načetla ze souboru.");
inline constexpr const char* kLinkCopiedNote =
    N_("Odkaz, který tento běh zopakuje, je ve schránce i v adresním řádku.");
inline constexpr const char* kLinkNotCopiedNote =
    N_("Odkaz, který tento běh zopakuje, je v adresním řádku; schránka ho nepřijala.");
inline constexpr const char* kLinkInAddressNote =
    N_("Odkaz, který tento běh zopakuje, je v adresním řádku.");
inline constexpr const char* kLinkRepeatedNote = N_("Běh z odkazu je zopakovaný.");
std::string LinkCutShortMessage(const std::string& refusal);

// The card of a point of the curve: `card` (PointCard), of an earlier run named `earlier` when
// it is one, and what a click on it does.
std::string CurvePointCard(const std::string& card, const std::string& earlier);

// The progress of a long batch: "Naučeno 1 200 000 z 2 000 000 vzorů".
std::string BatchProgressText(std::int64_t done, std::int64_t total);

// The caption under the diagram of `shown` of `total` connections: all, none, the strongest, or
// those between the neurons shown (`neuronsHidden`, all of them or, `capped`, the strongest).
std::string ConnectionsCaption(std::int64_t shown, std::int64_t total, bool neuronsHidden,
                               bool capped);

// What the legend adds to the name of a run that learned the learner's demonstrations.
inline constexpr const char* kDemonstratedRun = N_(" · z ukázek");
// The short name of an earlier run in the curve's legend: which run of the session it was and
// its topology ("běh 3 · 4-5-2", "běh 2 · 4-5-2 · z ukázek" for one taught by demonstration),
// distinct for runs of one seed.
std::string EarlierRunLabel(const RunHistory& history);
// EarlierRunLabel with the run's seed, for the card and the legend's tooltip.
std::string EarlierRunName(const RunHistory& history);
// The legend's entry of the current run's hit rate, with the run's number as the earlier runs
// are numbered ("Zásah (%) · běh 4").
std::string CurrentRunLabel(const RunHistory& history);

// The history slider's value as a screen reader says it: which of the steppable states is shown
// and how many examples its network learned ("stav 3 z 10, naučených vzorů: 6 000").
std::string HistoryPlaceText(const RunSession& session);

// "Celkem vzorů" for what is shown: the examples its network learned in the general number text
// ("500"), or "?" while that is not known (a network file without its run).
std::string LearnedCountText(const RunSession& session);

// The hints of what the keyboard does in the network view and on the playfield, for every front
// end.
inline constexpr const char* kDiagramKeysHint = N_(
    "Šipky nahoru a dolů procházejí neurony vrstvy nebo spojení do neuronu, vlevo a vpravo vedou "
    "z neuronu na spojení a dál; Enter otevře kartu váhy, Escape ji zavře.");
inline constexpr const char* kPlayfieldKeysHint =
    N_("Šipky posunou cíl o 8 bodů, se Shiftem o 64.");
// The playfield's caption on a touch screen.
inline constexpr const char* kTouchTargetCaption =
    N_("Klepnutím do testovacího prostoru změníte pozici cíle");
inline constexpr const char* kLegendKeysHint = N_("Enter nebo mezerník křivku skryje či ukáže.");

// The page's first steps, shown to a first-time visitor until a batch is learned.
inline constexpr const char* kFirstStepsLine =
    N_("Začněte tlačítkem Učení: síť se naučí první vzory a čtvereček pak začne mířit k cíli.");

// The hints of the line "Proč se neučí?" and of its button, and the button's name, for every
// front end.
inline constexpr const char* kDiagnosisHint =
    N_("Co síti brání se učit, a co zkusit; ukáže se, jen když je něco takového vidět");
inline constexpr const char* kDiagnosisFixName = N_("Použít návrh");
inline constexpr const char* kDiagnosisFixHint =
    N_("Provede navrženou změnu tak, jako by ji zadal uživatel");

// The switch of the neurons' maps in the network view, its hint, and the name of the map of the
// selected neuron laid over the playfield, for every front end.
inline constexpr const char* kMapsSwitchText = N_("Mapy neuronů");
inline constexpr const char* kMapsSwitchHint =
    N_("Ukázat vedle každého skrytého a výstupního neuronu obrázek jeho výstupu nad hrací plochou "
       "(u čtyř vstupů pro každou pozici agenta s cílem, kde stojí, u dvou pro každý rozdíl "
       "pozic); mapa vybraného neuronu se položí přes hrací plochu");
inline constexpr const char* kMapOverlayName = N_("Mapa vybraného neuronu");
inline constexpr const char* kMapOverlayHint =
    N_("Výstup vybraného neuronu nad celou hrací plochou, barvami výstupů jako v diagramu sítě");

// The name a network file of `topology` is offered under ("tavomove-4-5-2.ini"): characters
// other than letters, digits and '-' become '_', and a long topology is cut at a layer with
// "-atd" and its layer count, so that the name stays under 70 characters.
std::string NetworkFileName(const std::string& topology);

// "Uložit data…" of the learning curve: its caption, its accessible name, its hint, and the two
// forms it offers (the window's file types, the page's choices).
inline constexpr const char* kCurveDataCaption = N_("Uložit data…");
inline constexpr const char* kCurveDataName = N_("Uložit data průběhu učení");
inline constexpr const char* kCurveDataHint = N_(
    "Uložit body průběhu učení jako tabulku CSV: naučené vzory, zásah, medián tahů, směr, chyba a "
    "vzdálenost při minutí, jako tavomove-train --curve; nebo jako záznam pro TensorBoard");
inline constexpr const char* kCurveCsvChoice = "Tabulka CSV";
inline constexpr const char* kCurveEventsChoice = N_("Záznam pro TensorBoard");
// The files the page's "Uložit data…" downloads.
inline constexpr const char* kCurveCsvFileName = "prubeh.csv";
inline constexpr const char* kCurveEventsFileName = "prubeh.tfevents";
