// The run session built to WebAssembly (web/module.cpp), as the page and its worker see it.

export interface Play {
  agentLeft: number;
  agentTop: number;
  targetLeft: number;
  targetTop: number;
  targetX: number;
  targetY: number;
  labelX?: string;
  labelY?: string;
  hit?: boolean;
}

// One series of the curve as run/ draws it: what it stands for, its legend name, colour
// (0xRRGGBB) and opacity, line width, dashes in pixels, marks, axis and points.
export interface CurveSeries {
  line: 'earlier' | 'abandoned' | 'hits' | 'directions' | 'errors' | 'ruleChanges' | 'shown';
  name: string;
  rgb: number;
  alpha: number;
  width: number;
  dash: Float64Array;
  mark: 'dot' | 'triangle' | 'ring';
  markSize: number;
  errorAxis: boolean;
  run: number;
  number: number;
  hidden: boolean;
  x: Float64Array;
  y: Float64Array;
}

// The whole curve: its series in drawing order and its axes.
export interface Curve {
  series: CurveSeries[];
  examplesTop: number;
  examplesTicks: Float64Array;
  examplesLabels: string[];
  percentBottom: number;
  percentTop: number;
  percentTicks: Float64Array;
  errorTop: number;
  errorTicks: Float64Array;
  // The current run's points (scored, not abandoned) by their examples.
  points: Float64Array;
  scoreLine: string;
  earlierTip: string;
}

// The point under the pointer: its run and snapshot, its card, whether a click takes it.
export interface CurvePick {
  run: number;
  id: number;
  card: string;
  clickable: boolean;
}

// Arrows on the playfield as run/ shapes them: colour (0xRRGGBB), opacity, line width, and nine
// numbers per arrow (from x, y, tip x, y, the head's other corners, a dot's radius or 0).
export interface ArrowDrawing {
  rgb: number;
  alpha: number;
  width: number;
  shapes: Float64Array;
}

// The ring of a stalled agent: centre, radius, colour, line width and dashes, playfield pixels.
export interface StallRing {
  x: number;
  y: number;
  radius: number;
  rgb: number;
  width: number;
  dash: Float64Array;
}

export interface HistoryState {
  count: number;
  at: number;
  best: boolean;
  // The examples of the best snapshot, -1 when there is none.
  bestExamples: number;
  shown: boolean;
  entry: boolean;
}

// The session with its "Start" box and recipe; every method answers at once.
// A step of "Krok za krokem" as shown: its lines of pieces (a number's index to explain, or -1
// for a text), the places it marks, three numbers each: layer, neuron, input (-1 a neuron), and
// whether "Naučit tento vzor" can learn it.
export interface StepsView {
  progress: string;
  title: string;
  lines: { text: string; number: number }[][];
  marked: Int32Array;
  learnable: boolean;
}

export interface StepsTexts {
  title: string;
  hint: string;
  nextName: string;
  nextHint: string;
  sourceHint: string;
  sourceNext: string;
  sourcePlayfield: string;
  learnName: string;
  learnHint: string;
  numberHint: string;
}

// What the diagram is drawn from: the canvas in CSS pixels, a line of text, the text's scale, the
// maps' switch and whether the maps are up to date, and items as [layer, neuron, input].
export interface DiagramView {
  width: number;
  height: number;
  line: number;
  textScale: number;
  mapsOn: boolean;
  mapsReady: boolean;
  focus: number[] | null;
  selected: number[] | null;
  hover: number[] | null;
  cursor: number[] | null;
  marked: number[];
}

// The diagram's shapes and texts to paint, in this order: lines (x1, y1, x2, y2, rgb, alpha,
// width), marks (x1, y1, x2, y2, rgb, width, round, dashed), circles (x, y, r, fill or -1, stroke,
// strokeWidth), maps (x, y, side, layer, neuron), texts (`short` instead where `text` is wider
// than `room`); linesKey changes whenever a line would.
export interface DiagramScene {
  lines: Float64Array;
  marks: Float64Array;
  circles: Float64Array;
  maps: Float64Array;
  texts: { x: number; y: number; align: CanvasTextAlign; rgb: number; text: string; short: string; room: number }[];
  // The maps' outline: rgb and width.
  mapOutline: number[];
  linesKey: string;
  legend: string;
}

export interface PageRun {
  takeEvents(): string[];
  clockSeed(): string;
  begin(seed: string, topology: string): string;
  setTopology(text: string): void;
  topology(): string;
  fourInputs(): boolean;
  build(): string;
  repeat(seed: string): string;
  loadFile(bytes: Uint8Array): string;
  loadWarning(): string;
  fileBytes(): Uint8Array;
  // "Uložit data…": the current run's curve as CSV, or its TensorBoard event file at the time given.
  curveBytes(): Uint8Array;
  eventFileBytes(wallTimeSeconds: number): Uint8Array;
  tick(): Play;
  play(): Play;
  newPositions(): void;
  // "Učit ukázkou": a tick steered by the keys held or the point dragged to, and the set kept.
  steerTick(left: boolean, right: boolean, up: boolean, down: boolean, dragging: boolean, x: number, y: number): Play;
  demonstrationCount(): number;
  demonstrationCountText(): string;
  clearDemonstrations(): void;
  demonstrationsCsv(): Uint8Array;
  loadDemonstrations(bytes: Uint8Array): string;
  learnDemonstrations(passes: number): string;
  demonstrationArrows(): ArrowDrawing;
  teachTexts(): {
    teach: string;
    teachHint: string;
    countHint: string;
    learn: string;
    learnHint: string;
    passes: string;
    passesHint: string;
    firstPasses: number;
    mostPasses: number;
    clear: string;
    clearHint: string;
    save: string;
    saveHint: string;
    load: string;
    loadHint: string;
    steerHint: string;
  };
  moveTarget(x: number, y: number): void;
  moveTargetBy(dx: number, dy: number, large: boolean): void;
  beginBatch(count: number): Uint8Array;
  adoptBatch(events: Uint8Array): boolean;
  batchDone(): number;
  batchLearned(): number;
  start(): boolean;
  setStart(checked: boolean): void;
  setScoring(on: boolean): void;
  scoring(): boolean;
  typeRule(rate: string, momentum: string): string;
  rateText(): string;
  momentumText(): string;
  seedText(): string;
  learnedCountText(): string;
  scoreEditsPaused(): boolean;
  editScorePause(): number;
  synapses(): string;
  selectAt(index: number): boolean;
  selectBest(): boolean;
  selectLatest(): void;
  stepSelection(delta: number): boolean;
  selectFirst(): boolean;
  selectNearest(run: number, id: number): boolean;
  continueFromShown(): string;
  typeWeight(layer: number, neuron: number, input: number, text: string): string;
  stepWeight(layer: number, neuron: number, input: number, step: number): string;
  weightAt(layer: number, neuron: number, input: number): number;
  undoEdit(): boolean;
  recipeText(): string;
  noRecipeMessage(): string;
  lesson(): {
    task: string;
    hide: string[];
    lock: string[];
    goal: string;
    heading: string;
    fold: string;
    unfold: string;
    foldHint: string;
    panelName: string;
    locked: string;
  };
  goalState(): { line: string; examples: number };
  lessonForm(): LessonFormTexts;
  lessonLink(base: string, task: string, hide: string, lock: string, goal: string, fromStart: boolean): { link: string; error: string };
  openRecipe(fragment: string): string;
  recipeSteps(): number;
  recipeStepIsBatch(i: number): boolean;
  recipeStepCount(i: number): number;
  recipeStepStart(i: number): boolean;
  replayNext(): { kind: 'batch' | 'done' | 'refused' | 'end'; count: number; message: string };
  replayBatch(): Uint8Array;
  replayStep(): number;
  recipeExamples(from: number): number;
  replayStopped(): void;
  learnNote(text: string, count: number): string;
  learnedNote(text: string, count: number, learned: number): string;
  replayProgressNote(step: number, steps: number, learned: number, total: number): string;
  replayStoppedNote(step: number, steps: number, learned: number, total: number): string;
  fileName(): string;
  nextItem(layer: number, neuron: number, input: number, key: string): { layer: number; neuron: number; input: number } | null;
  keyHints(): {
    diagram: string;
    playfield: string;
    legend: string;
    touchCaption: string;
    diagnosis: string;
    diagnosisFix: string;
    diagnosisFixName: string;
  };
  // The diagram of the network shown, built in run/diagram_view (see web/module.cpp's Diagram).
  diagram(view: DiagramView): DiagramScene;
  diagramItemAt(x: number, y: number): { layer: number; neuron: number; input: number } | null;
  diagramCentre(layer: number, neuron: number): { x: number; y: number } | null;
  diagramHas(layer: number, neuron: number, input: number): boolean;
  hoverCardPlace(x: number, y: number, cardWidth: number, cardHeight: number, width: number, height: number): { x: number; y: number };
  hoverCardShown(hover: number[] | null, selected: number[] | null): boolean;
  shownShape(): Int32Array;
  shownWeights(): Float64Array;
  shownOutputs(): Float64Array;
  cardLines(layer: number, neuron: number, input: number): string[];
  viewTexts(): {
    emptyNetwork: string;
    examplesAxis: string;
    directionSeries: string;
    abandonedSeries: string;
    ruleChangeSeries: string;
    percentAxis: string;
    errorAxis: string;
    shownState: string;
    diagramLegend: string;
    loadedFromFile: string;
    linkCopied: string;
    linkNotCopied: string;
    linkInAddress: string;
    linkRepeated: string;
    decimalMark: string;
    firstSteps: string;
    dataCaption: string;
    dataName: string;
    dataHint: string;
    csvChoice: string;
    eventsChoice: string;
    csvFile: string;
    eventsFile: string;
    mapsSwitch: string;
    mapsSwitchHint: string;
    mapOverlay: string;
    mapOverlayHint: string;
  };
  columnHeading(layer: number, layers: number, neurons: number): string;
  biasBoxLabel(layer: number, neuron: number): string;
  weightBoxLabel(fromLayer: number, input: number, layer: number, neuron: number): string;
  savedToFileNote(name: string): string;
  batchProgressText(done: number, total: number): string;
  inputNames(): string[];
  outputNames(): string[];
  connectionsCaption(shown: number, total: number, neuronsHidden: boolean, capped: boolean): string;
  formatReal(value: number): string;
  countOf(text: string): number;
  grouped(value: number): string;
  networkVersion(): number;
  field(): ArrowDrawing;
  fieldAffordable(): boolean;
  outputRgb(output: number): number;
  maps(): number;
  mapSize(): number;
  mapColours(layer: number, neuron: number, alpha: number): Uint8Array;
  mapValues(layer: number, neuron: number): Float64Array;
  stallSpot(): StallRing | null;
  stallLine(fieldShown: boolean): string;
  diagnosis(): { line: string; fix: string };
  applyDiagnosisFix(): string;
  stepsTake(playfield: boolean): void;
  stepsNext(): void;
  stepsFollow(): boolean;
  stepsView(): StepsView;
  stepsExplain(index: number): string;
  stepsLearn(): void;
  stepsTexts(): StepsTexts;
  fieldNote(): string;
  scoringNote(): string;
  shownStateLine(): string;
  shownScoreLine(): string;
  history(): HistoryState;
  // The curve with the earlier runs of these numbers hidden; kept for pickCurve.
  curve(hidden: number[]): Curve;
  // The point nearest to (x, y) on the last curve's plot of `width` by `height` pixels.
  pickCurve(width: number, height: number, x: number, y: number): CurvePick | null;
}

// The worker's side: learns a job a slice of milliseconds at a time.
export interface PageWorker {
  begin(job: Uint8Array): string;
  advance(sliceMilliseconds: number): boolean;
  stop(): void;
  takeEvents(): Uint8Array;
}

// A control of the map of many runs, as run/run_map.h names it.
export interface MapControl {
  id: string;
  caption: string;
  name: string;
  hint: string;
}

// What a map's worker needs to make one run.
export interface MapJob {
  run: number;
  topology: string;
  rate: number;
  momentum: number;
  seed: string;
  examples: number;
  every: number;
}

// The page's map of many runs (run/run_map.h).
export interface PageMap {
  read(topology: string, rates: string, momenta: string, seeds: string, examples: string, every: string): string;
  defaults(): { topology: string; rates: string; momenta: string; seeds: string; examples: string; every: string };
  texts(): { controls: MapControl[]; title: string; corner: string; noCell: string; legend: string; stopped: string };
  runCount(): number;
  cellCount(): number;
  columns(): number;
  rowHeadings(): string[];
  columnHeadings(): string[];
  job(run: number): MapJob;
  record(run: number, curve: Float64Array, stopped: boolean): void;
  ended(run: number): boolean;
  endedCount(): number;
  cellOf(run: number): number;
  cellText(cell: number): string;
  cellHint(cell: number): string;
  cellColour(cell: number): string;
  cellHeading(cell: number): string;
  runsOf(cell: number): Int32Array;
  runText(run: number): string;
  progressText(): string;
  workersText(workers: number): string;
  commandLine(): string;
  recipeOf(run: number): string;
  summaryBytes(): Uint8Array;
}

// A worker's run of the map, learned a slice of milliseconds at a time.
export interface PageMapJob {
  begin(topology: string, rate: number, momentum: number, seed: string, examples: number, every: number): string;
  advance(sliceMilliseconds: number): boolean;
  stop(): void;
  curve(): Float64Array;
  stopped(): boolean;
  learned(): number;
  delete(): void;
}

export interface ControlText {
  id: string;
  caption: string;
  name: string;
  hint: string;
}

export interface TavoModule {
  PageRun: new () => PageRun;
  PageWorker: new () => PageWorker;
  // The run's languages (run/catalogue.h): a tag read as the run reads it ("" for one it does
  // not know), the language its texts are made in, a link's lang= key, and a text of the page
  // in the language shown.
  knownLanguage(tag: string): string;
  setLanguage(tag: string): boolean;
  shownLanguage(): string;
  linkLanguage(fragment: string): string;
  translate(czech: string): string;
  // The controls' captions, accessible names and hints (run/control_texts.h), "" where a
  // control has none of its own.
  controlTexts(): ControlText[];
  PageMap: new () => PageMap;
  PageMapJob: new () => PageMapJob;
}

type Factory = (options?: object) => Promise<TavoModule>;

// The single file (web/build.mjs --single-file) carries the module inside it: file:// refuses
// module scripts, workers from files and fetches of the files beside the page. There the
// module's script runs as a classic one that defines this factory.
declare const TavoMove: Factory;

// Loads tavomove.js and its tavomove.wasm from beside the page; in the single file, the module
// from its factory and the bytes handed over (the page's own by default).
export async function LoadModule(base: string, wasm?: Uint8Array): Promise<TavoModule> {
  if (TAVO_SINGLE_FILE) {
    // The module asks for its file by name and never fetches it, since it has its bytes.
    return TavoMove({ wasmBinary: wasm ?? (await EmbeddedWasm()), locateFile: (file: string) => file });
  }
  const url = new URL('tavomove.js', base).href;
  const imported = (await import(/* @vite-ignore */ url)) as { default: Factory };
  return imported.default({
    locateFile: (file: string) => new URL(file, base).href,
  });
}

// Starts the page's worker: worker.js beside the page, or in the single file one made of the
// module's script and the worker's that the file carries, handed the module's bytes.
export function StartWorker(base: string): Worker {
  if (TAVO_SINGLE_FILE) {
    const script = ['tavo-module', 'tavo-worker'].map((id) => document.getElementById(id)?.textContent ?? '');
    const worker = new Worker(URL.createObjectURL(new Blob([script.join('\n')], { type: 'text/javascript' })));
    EmbeddedWasm().then(
      (wasm) => worker.postMessage({ type: 'module', wasm } satisfies ToWorker),
      () => {},
    );
    return worker;
  }
  return new Worker(new URL('worker.js', base), { type: 'module' });
}

// The single file's tavomove.wasm, kept in it gzipped and in base64 (a third of its base64 alone).
let embeddedWasm: Promise<Uint8Array> | null = null;
function EmbeddedWasm(): Promise<Uint8Array> {
  embeddedWasm ??= (async () => {
    const text = atob(document.getElementById('tavo-wasm')?.textContent?.trim() ?? '');
    const gzipped = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) gzipped[i] = text.charCodeAt(i);
    const stream = new Blob([gzipped]).stream().pipeThrough(new DecompressionStream('gzip'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  })();
  return embeddedWasm;
}

// What travels between the page and its worker.
export type ToWorker =
  | { type: 'job'; job: Uint8Array }
  | { type: 'stop' }
  | { type: 'module'; wasm: Uint8Array }
  | { type: 'map'; job: MapJob }
  | { type: 'mapStop' };
export type FromWorker =
  | { type: 'ready' }
  | { type: 'events'; events: Uint8Array; going: boolean }
  | { type: 'failed'; message: string }
  | { type: 'mapEnded'; run: number; curve: Float64Array; stopped: boolean; learned: number }
  | { type: 'mapFailed'; run: number; message: string };

// The lesson form's texts (run/lesson.h), with the controls a lesson may hide or lock.
export interface LessonFormTexts {
  button: string;
  buttonHint: string;
  title: string;
  task: string;
  taskHint: string;
  controls: string;
  keep: string;
  hide: string;
  lock: string;
  controlHint: string;
  goal: string;
  goalHint: string;
  fromStart: string;
  fromStartHint: string;
  make: string;
  makeHint: string;
  link: string;
  linkHint: string;
  copy: string;
  copyHint: string;
  code: string;
  codeHint: string;
  close: string;
  names: string[];
  captions: string[];
}
