// What each neuron has learned, as a picture: the output of every neuron after the input layer
// over a grid of what the network is shown. For a network of four inputs the grid runs over the
// agent's positions on the playfield with the target where it stands; for one of two inputs,
// which sees only the target's offset from the agent, over every offset, from the target a whole
// playfield to the left of (above) the agent to a whole playfield to its right (below).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/network.h"
#include "run/playfield.h"

class RunSession;

// Cells per side of the maps the view draws.
inline constexpr std::int32_t kNeuronMapSize = 64;

// The maps of a network: neuron by neuron after the input layer, layer by layer, each a grid of
// Size × Size outputs row by row from the top, each cell's output for the middle of the cell.
struct NeuronMaps {
  std::int32_t Size = 0;
  // Neurons of each layer, from the input layer (whose neurons have no map).
  std::vector<std::int32_t> Layers;
  std::vector<double> Values;

  // The map of neuron `neuron` of layer `layer` (from 1): Size × Size values; null for a neuron
  // the network lacks.
  const double* Map(std::int32_t layer, std::int32_t neuron) const;
};

// The maps of `network` on a grid of `size` × `size` cells, computed by the engine's forward
// pass cell by cell; with four inputs the target stands at (targetX, targetY). The network's last
// pass (Net and Output) is left as it was and its weights are never touched. A size below 1 or a
// network of fewer than two layers gives no maps.
NeuronMaps ComputeNeuronMaps(TAVO_NETWORK& network, bool fourInputs, const PlayGeometry& geometry,
                             double targetX, double targetY, std::int32_t size = kNeuronMapSize);

// True when every map of `network` stays within kFieldWork: a forward pass per cell, which a
// network of more than about 65 000 weights would make too slow to follow play.
bool MapsAffordable(const TAVO_NETWORK& network);

// The cells of the map `values` (`cells` outputs) in the diagram's colours of outputs
// (OutputRgb), as red, green, blue and `alpha` bytes, 4 × `cells` of them, into `rgba`.
void MapColours(const double* values, std::size_t cells, std::uint8_t alpha, std::uint8_t* rgba);

// The maps of what a session shows, as every front end draws them beside the diagram's neurons
// and over the playfield, kept from one call to the next so that play's ticks do not pay for
// them.
class ShownMaps {
 public:
  // The maps of the network `session` shows, for four inputs with the target where it stands:
  // computed anew only when the network shown, its inputs, the playfield or the target changed
  // since the last call. Null for a network too large for them (MapsAffordable) or with no
  // neuron after its inputs; the maps stay valid until the next call.
  const NeuronMaps* Of(RunSession& session);
  // How many times the maps were computed: a version by which a front end's pictures of them
  // know when to be drawn anew.
  std::uint64_t Computed() const { return computed_; }

 private:
  struct Key {
    std::uint64_t Version = 0;
    const TAVO_LAYER* Layers = nullptr;
    bool FourInputs = false;
    std::int32_t FieldWidth = 0;
    std::int32_t FieldHeight = 0;
    double TargetX = 0.0;
    double TargetY = 0.0;
    bool operator==(const Key&) const = default;
  };

  std::optional<Key> key_;
  bool shown_ = false;
  NeuronMaps maps_;
  std::uint64_t computed_ = 0;
};
