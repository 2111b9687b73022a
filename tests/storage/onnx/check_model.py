#!/usr/bin/env python3
"""Checks an ONNX model file with onnx.checker (shapes and types inferred strictly) and prints
its graph's input and output shapes, such as "inputs [N, 4] -> outputs [N, 2]"."""
import sys

import onnx


def shape(value):
    return "[" + ", ".join(d.dim_param or str(d.dim_value)
                           for d in value.type.tensor_type.shape.dim) + "]"


model = onnx.load(sys.argv[1])
onnx.checker.check_model(model, full_check=True)
graph = model.graph
print(" ".join(f"{v.name} {shape(v)}" for v in graph.input), "->",
      " ".join(f"{v.name} {shape(v)}" for v in graph.output))
