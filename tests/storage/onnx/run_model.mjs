// Runs an ONNX model in ONNX Runtime: `node run_model.mjs MODEL INPUTS ROWS OUTPUTS` reads ROWS
// rows of doubles (little-endian) from INPUTS as the model's "inputs", and writes its "outputs"
// the same way to OUTPUTS.
import { readFileSync, writeFileSync } from 'node:fs';
import ort from 'onnxruntime-node';

const [model, inputFile, rowText, outputFile] = process.argv.slice(2);
const rows = Number(rowText);
const bytes = readFileSync(inputFile);
const inputs = new Float64Array(bytes.buffer, bytes.byteOffset, bytes.length / 8);
const session = await ort.InferenceSession.create(model);
const result = await session.run({
  inputs: new ort.Tensor('float64', inputs, [rows, inputs.length / rows]),
});
const outputs = result.outputs;
if (outputs.type !== 'float64' || outputs.dims[0] !== rows) {
  throw new Error(`outputs of type ${outputs.type} and shape [${outputs.dims}]`);
}
writeFileSync(outputFile, Buffer.from(outputs.data.buffer, outputs.data.byteOffset,
                                      outputs.data.byteLength));
