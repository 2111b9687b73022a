// The weights of a network as one list, for tests that compare networks learned two ways.
#pragma once

#include <vector>

#include "engine/network.h"

// Every weight and bias weight after the input layer, in order.
inline std::vector<double> Weights(const TAVO_NETWORK& n) {
  std::vector<double> all;
  for (int l = 1; l < n.LayerCount; ++l) {
    for (int j = 0; j < n.Layers[l].NeuronCount; ++j) {
      const TAVO_NEURON& neuron = n.Layers[l].Neurons[j];
      for (int k = 0; k < neuron.InputCount; ++k) all.push_back(neuron.Weights[k]);
      all.push_back(neuron.BiasWeight);
    }
  }
  return all;
}
