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

export interface CurveRun {
  examples: Float64Array;
  hits: Float64Array;
  directions: Float64Array;
  errors: Float64Array;
  ids: Float64Array;
  label?: string;
}

export interface Curve {
  current: CurveRun;
  currentLabel: string;
  abandoned: CurveRun;
  ruleChanges: Float64Array;
  earlier: CurveRun[];
  shownRun?: number;
  shownId?: number;
}

export interface HistoryState {
  count: number;
  at: number;
  best: boolean;
  shown: boolean;
  entry: boolean;
}

// The session with its "Start" box and recipe; every method answers at once.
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
  tick(): Play;
  play(): Play;
  newPositions(): void;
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
  scoreLatest(): boolean;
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
  };
  columnHeading(layer: number, layers: number, neurons: number): string;
  biasBoxLabel(layer: number, neuron: number): string;
  curvePointCard(card: string, earlier: string): string;
  batchProgressText(done: number, total: number): string;
  inputNames(): string[];
  outputNames(): string[];
  connectionsCaption(shown: number, total: number, neuronsHidden: boolean, capped: boolean): string;
  formatReal(value: number): string;
  countOf(text: string): number;
  grouped(value: number): string;
  networkVersion(): number;
  field(): Float64Array;
  fieldAffordable(): boolean;
  stallSpot(): { x: number; y: number } | null;
  stallLine(fieldShown: boolean): string;
  diagnosis(): { line: string; fix: string };
  applyDiagnosisFix(): string;
  fieldNote(): string;
  scoringNote(): string;
  shownStateLine(): string;
  shownScoreLine(): string;
  examplesAxisTop(most: number): number;
  history(): HistoryState;
  curve(): Curve;
  pointCard(run: number, id: number): string;
}

// The worker's side: learns a job a slice of milliseconds at a time.
export interface PageWorker {
  begin(job: Uint8Array): string;
  advance(sliceMilliseconds: number): boolean;
  stop(): void;
  takeEvents(): Uint8Array;
}

export interface TavoModule {
  PageRun: new () => PageRun;
  PageWorker: new () => PageWorker;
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
export type ToWorker = { type: 'job'; job: Uint8Array } | { type: 'stop' } | { type: 'module'; wasm: Uint8Array };
export type FromWorker =
  | { type: 'ready' }
  | { type: 'events'; events: Uint8Array; going: boolean }
  | { type: 'failed'; message: string };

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
