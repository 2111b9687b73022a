// "Učit ukázkou": the learner steers the agent instead of the network, with the arrow keys or
// WASD or by dragging it, and every tick that goes somewhere is kept as a demonstration; the
// controls' Czech texts, which the window and the page both show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/catalogue.h"
#include "run/demonstrations.h"
#include "run/session.h"
#include "run/view_model.h"

// What the learner holds in one tick: the keys (arrows or WASD) and, while the mouse or a finger
// drags the agent, the point it drags to in playfield pixels, which wins over the keys.
struct SteerInput {
  bool Left = false;
  bool Right = false;
  bool Up = false;
  bool Down = false;
  bool Dragging = false;
  double DragX = 0.0;
  double DragY = 0.0;
};

// Pixels a steered agent moves a tick on an axis: the longest step the network can take.
inline constexpr double kSteerStep = 5.0;

// Where one steered tick goes: the direction on each axis (-1, 0, 1) and the step in pixels.
struct SteerMove {
  std::int32_t Dx = 0;
  std::int32_t Dy = 0;
  double StepX = 0.0;
  double StepY = 0.0;
};

// The move of the agent at `at` for `input`: a key alone on its axis steps kSteerStep that way
// (both of an axis cancel); a drag steps toward the point, kSteerStep at most, so that the
// agent stops on it, and not at all on an axis where it is within half a pixel of it.
SteerMove SteerFrom(const Positions& at, const SteerInput& input);

// The demonstrations the learner gave and the rule of a steered tick.
class DemonstrationRecorder {
 public:
  // One play tick steered by `input` instead of the network: a move that goes somewhere is kept
  // as a demonstration of where agent and target stood before it (up to kMostDemonstrations),
  // then the agent moves and a hit places agent and target anew, as in play (RunSession::
  // SteerTick).
  TickOutcome Tick(RunSession& session, const SteerInput& input);

  const std::vector<Demonstration>& Demonstrations() const { return shown_; }
  std::size_t Count() const { return shown_.size(); }
  // "Smazat ukázky".
  void Clear() { shown_.clear(); }
  // The set of a CSV file ("Načíst ukázky…") in place of the one kept; on a bad file returns the
  // Czech message (DemonstrationsFaultMessage) and keeps the set as it was.
  std::optional<std::string> LoadCsv(std::string_view text, const PlayGeometry& geometry);
  // The CSV file of the set ("Uložit ukázky…").
  std::string Csv() const { return DemonstrationsCsv(shown_); }

  // The arrows that show the set on the playfield: each where the agent stood, a step of
  // kSteerStep in its direction.
  std::vector<FieldArrow> Arrows() const;

 private:
  std::vector<Demonstration> shown_;
};

// The Czech message for a demonstrations' file that cannot be read at all.
std::string DemonstrationsUnreadableMessage(const std::string& fileName);

// "Ukázek: 1 234".
std::string DemonstrationCountText(std::size_t count);

// The passes "Průchodů" offers: from 1 to the most a link carries, 10 at first.
inline constexpr std::int32_t kFirstDemonstrationPasses = 10;
inline constexpr std::int32_t kMostOfferedPasses = 1000;

// The texts and hints of the controls of teaching by demonstration, the same in the window and
// the page.
inline constexpr const char* kTeachByHand = N_("Učit ukázkou");
inline constexpr const char* kTeachByHandHint = N_(
    "Agenta řídíte vy: šipkami nebo WASD, tažením myší či prstem; každý krok se uloží jako ukázka");
inline constexpr const char* kDemonstrationCountHint = N_("Počet ukázek, které jste dali");
inline constexpr const char* kLearnDemonstrations = N_("Učit z ukázek");
inline constexpr const char* kLearnDemonstrationsHint =
    N_("Naučit síť vaše ukázky, tolikrát, kolik je průchodů, v pořadí z proudu běhu");
inline constexpr const char* kDemonstrationPasses = N_("Průchodů");
inline constexpr const char* kDemonstrationPassesHint =
    N_("Kolikrát se síť naučí každou ukázku (1 až 1000)");
inline constexpr const char* kClearDemonstrations = N_("Smazat ukázky");
inline constexpr const char* kClearDemonstrationsHint = N_("Zahodit všechny dané ukázky");
inline constexpr const char* kSaveDemonstrations = N_("Uložit ukázky…");
inline constexpr const char* kSaveDemonstrationsHint = N_("Uložit ukázky do souboru CSV");
inline constexpr const char* kLoadDemonstrations = N_("Načíst ukázky…");
inline constexpr const char* kLoadDemonstrationsHint =
    N_("Načíst ukázky ze souboru CSV místo těch, které jsou dané");
inline constexpr const char* kDemonstrationFilter = N_("Ukázky CSV");
// The name of the demonstrations' arrows on the playfield, for screen readers.
inline constexpr const char* kDemonstrationArrowsName = N_("Ukázky na hrací ploše");
// The hint of the playfield while the learner steers.
inline constexpr const char* kSteerKeysHint = N_(
    "Šipky nebo WASD řídí agenta, tažení myší či prstem ho vede; ukázky se zobrazují jako šipky.");
