// TavoMove in the browser: the main window's controls, the playfield and the network view over the
// run session built to WebAssembly. The session decides everything about the run; this file
// passes the user's commands to it in order, shows what it answers, and hands long batches to a
// Web Worker so that the page never stands still.
// First, so that no library reads a language tag Intl refuses.
import './language';
import { Download, Element, MessageOpen, SetText, ShowMessage, ShowStatus } from './dom';
import { Diagram, Item } from './diagram';
import { LearningCurve } from './curve';
import { LessonForm } from './lesson_form';
import { FromWorker, LoadModule, PageRun, Play, StartWorker, ToWorker } from './module';
import { kFieldSize, Playfield } from './playfield';
import { RunMapPanel } from './run_map';
import { OfferLanguages, UseLanguage } from './translate';
import { StepPanel } from './steps';

const kTickMilliseconds = 50;
// A batch that has not ended after this long shows its progress, as in the window.
const kQuietBatchMilliseconds = 400;
const kViewKey = 'tavomove.nahled';
const kFieldKey = 'tavomove.polekroku';
const kLargeKey = 'tavomove.velkepismo';
// Set once a batch was learned by "Učení": the first steps' line is then not needed.
const kFirstStepsKey = 'tavomove.prvnikroky';
const kMapsKey = 'tavomove.mapyneuronu';
// Enough to read the map's colours and still see the playfield and the arrows through it.
const kMapAlpha = 150;

const base = new URL('.', document.baseURI).href;

// What the page measures of itself, for the tests and benchmarks.
interface PageStats {
  ready: number;
  ticks: number;
  // Ticks that came more than a tick late: a whole interval missed.
  missed: number;
  longestGap: number;
  frames: number;
  batchesRunning: number;
  // The last batch: its examples learned and its milliseconds from "Učení" to its end.
  lastBatch: { learned: number; milliseconds: number };
  // Milliseconds of each computing of the neurons' maps, in order.
  mapTimes: number[];
}
const stats: PageStats = {
  ready: 0,
  ticks: 0,
  missed: 0,
  longestGap: 0,
  frames: 0,
  batchesRunning: 0,
  lastBatch: { learned: 0, milliseconds: 0 },
  mapTimes: [],
};
(window as unknown as { tavoStats: PageStats }).tavoStats = stats;
// The examples of the current run's scored points, for the tests.
let curveExamples: () => number[] = () => [];
(window as unknown as { tavoCurve: () => number[] }).tavoCurve = () => curveExamples();
// The curve's lines as the chart is given them, each by its name with its points (examples,
// value), and the examples of the snapshot "Nejlepší" shows (-1 for none), for the test that
// compares the page with the window.
interface CurveLine {
  name: string;
  points: number[][];
}
let curveLines: () => CurveLine[] = () => [];
let bestExamples: () => number = () => -1;
(window as unknown as { tavoCurveLines: () => CurveLine[] }).tavoCurveLines = () => curveLines();
(window as unknown as { tavoBest: () => number }).tavoBest = () => bestExamples();

class Page {
  private readonly editNet = Element<HTMLInputElement>('EditNet');
  private readonly labelSynapse = Element<HTMLOutputElement>('LabelSynapse');
  private readonly editPocet = Element<HTMLInputElement>('EditPocet');
  private readonly checkStart = Element<HTMLInputElement>('CheckBoxStart');
  private readonly labelX = Element<HTMLSpanElement>('LabelX');
  private readonly labelY = Element<HTMLSpanElement>('LabelY');
  private readonly labelCelkem = Element<HTMLSpanElement>('LabelCelkem');
  private readonly buttonNahled = Element<HTMLButtonElement>('ButtonNahled');
  private readonly preview = Element<HTMLElement>('preview');
  private readonly progress = Element<HTMLDivElement>('Progress');
  private readonly progressBar = Element<HTMLProgressElement>('ProgressBar');
  private readonly progressText = Element<HTMLSpanElement>('ProgressText');
  private readonly editSeminko = Element<HTMLInputElement>('EditSeminko');
  private readonly checkPole = Element<HTMLInputElement>('CheckBoxPole');
  private readonly labelPole = Element<HTMLSpanElement>('LabelPole');
  private readonly checkMapy = Element<HTMLInputElement>('CheckBoxMapy');
  private readonly labelZastaveni = Element<HTMLParagraphElement>('LabelZastaveni');
  private readonly labelProcNeuci = Element<HTMLParagraphElement>('LabelProcNeuci');
  private readonly buttonNavrh = Element<HTMLButtonElement>('ButtonNavrh');
  private readonly editRychlost = Element<HTMLInputElement>('EditRychlost');
  private readonly editSetrvacnost = Element<HTMLInputElement>('EditSetrvacnost');
  private readonly slider = Element<HTMLInputElement>('SliderHistorie');
  private readonly buttonNejlepsi = Element<HTMLButtonElement>('ButtonNejlepsi');
  private readonly buttonPosledni = Element<HTMLButtonElement>('ButtonPosledni');
  private readonly buttonPokracovat = Element<HTMLButtonElement>('ButtonPokracovat');
  private readonly labelStav = Element<HTMLParagraphElement>('LabelStav');
  private readonly labelHodnoceni = Element<HTMLParagraphElement>('LabelHodnoceni');
  private readonly uloha = Element<HTMLElement>('Uloha');
  private readonly ulohaText = Element<HTMLParagraphElement>('UlohaText');
  private readonly ulohaStav = Element<HTMLParagraphElement>('UlohaStav');
  private readonly buttonUloha = Element<HTMLButtonElement>('ButtonUloha');
  private readonly checkVelke = Element<HTMLInputElement>('CheckBoxVelke');
  private readonly prvniKroky = Element<HTMLParagraphElement>('PrvniKroky');
  private readonly checkUkazkou = Element<HTMLInputElement>('CheckBoxUkazkou');
  private readonly labelUkazek = Element<HTMLSpanElement>('LabelUkazek');
  private readonly editPruchodu = Element<HTMLInputElement>('EditPruchodu');

  private readonly playfield: Playfield;
  private readonly diagram: Diagram;
  private readonly curve: LearningCurve;
  private readonly steps: StepPanel;
  private readonly worker: Worker;
  private workerReady = false;
  private readonly toWorker: ToWorker[] = [];

  // Commands that need the run wait while a batch runs and run after it, in order.
  private readonly waiting: (() => void)[] = [];
  private batch: { done: () => void; shown: boolean; started: number; count: number } | null = null;
  // A link's run being replayed: its steps, the step under way, the examples of all its batches
  // and of those done, and whether a cancel ended it.
  private replay: { steps: number; step: number; total: number; before: number; stopped: boolean } | null = null;
  // What "Celkem vzorů" shows: the count, or "?" after a file that did not keep it.
  private fieldKey = '';
  // What the map on the playfield was drawn from: the maps' version and the neuron.
  private mapKey = '';
  private mapsVersion = -1;
  private editScore: ReturnType<typeof setTimeout> | undefined;
  private nextTick = 0;
  private lastTick = 0;
  // The lesson shown, so that its controls are hidden and locked anew only when it changed.
  private lessonKey = '';
  private locked: HTMLElement[] = [];
  // "Učit ukázkou": the keys held, those pressed since the last tick (a tap shorter than a tick
  // still steers it), and the point the agent is dragged to.
  private teaching = false;
  private readonly held = new Set<string>();
  private readonly tapped = new Set<string>();
  private drag: { pointer: number; x: number; y: number } | null = null;
  private demonstrationsShown = -1;
  private label4Text = '';

  constructor(private readonly run: PageRun) {
    // The target moves at once, during a batch too: play goes on while the worker learns.
    this.playfield = new Playfield(
      (x, y) => this.Play(() => run.moveTarget(x, y)),
      (dx, dy, large) => this.Play(() => run.moveTargetBy(dx, dy, large)),
      run.keyHints().playfield,
    );
    this.diagram = new Diagram(
      run,
      (item, text) => this.Command(() => this.TypeWeight(item, text)),
      (item, step) => this.Command(() => this.Answer(run.stepWeight(item.Layer, item.Neuron, item.Connection ? item.Input : -1, step))),
    );
    this.curve = new LearningCurve(run, (r, id) => this.Command(() => run.selectNearest(r, id)));
    this.steps = new StepPanel(run, this.diagram, (action) => this.Command(action));
    const hints = run.keyHints();
    this.labelProcNeuci.title = hints.diagnosis;
    this.buttonNavrh.title = hints.diagnosisFix;
    this.buttonNavrh.setAttribute('aria-label', hints.diagnosisFixName);
    this.ShowTeachTexts();
    const texts = run.viewTexts();
    const mapsLabel = Element<HTMLLabelElement>('LabelMapy');
    SetText(mapsLabel.querySelector('span') as HTMLSpanElement, texts.mapsSwitch);
    mapsLabel.title = this.checkMapy.title = texts.mapsSwitchHint;
    this.diagram.mapsOf = () => this.Maps();
    this.diagram.onSelected = () => this.ShowMap();
    this.worker = StartWorker(base);
    this.worker.onmessage = (e: MessageEvent<FromWorker>) => this.FromWorker(e.data);
    curveExamples = () => this.curve.Examples();
    curveLines = () =>
      run
        .curve([])
        .series.filter((s) => ['earlier', 'abandoned', 'hits', 'directions', 'errors'].includes(s.line) && s.x.length > 0)
        .map((s) => ({ name: s.name, points: Array.from(s.x, (x, i) => [x, s.y[i]]) }));
    bestExamples = () => run.history().bestExamples;
    this.Wire();
  }

  // Start-up as the window's: the topology "4-5-2" built from a seed of the clock and placed;
  // a link's run instead when the address carries one.
  Start(): void {
    // A touch screen is tapped, not clicked with a mouse.
    if (matchMedia('(pointer: coarse)').matches) SetText(Element('Label4'), this.run.keyHints().touchCaption);
    this.editNet.value = '4-5-2';
    this.checkPole.checked = localStorage.getItem(kFieldKey) === '1';
    this.checkVelke.checked = localStorage.getItem(kLargeKey) === '1';
    this.ShowLarge();
    SetText(this.prvniKroky, this.run.viewTexts().firstSteps);
    this.checkMapy.checked = localStorage.getItem(kMapsKey) === '1';
    this.diagram.SetMaps(this.checkMapy.checked);
    const open = localStorage.getItem(kViewKey) !== '0';
    this.ShowView(open);
    this.run.setScoring(open);
    const refusal = this.OpenLink(location.hash);
    if (refusal !== '') {
      this.Answer(this.run.begin(this.run.clockSeed(), this.editNet.value));
      this.Changed();
      if (refusal !== '-') ShowMessage(refusal);
    }
    this.Changed();
    this.nextTick = performance.now() + kTickMilliseconds;
    this.lastTick = performance.now();
    setTimeout(() => this.Tick(), kTickMilliseconds);
    const frame = () => {
      ++stats.frames;
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    stats.ready = performance.now();
    document.documentElement.dataset.ready = '1';
  }

  private Wire(): void {
    const click = (id: string, action: () => void) => Element(id).addEventListener('click', action);
    this.editNet.addEventListener('input', () => this.Command(() => this.run.setTopology(this.editNet.value)));
    click('ButtonBuild', () =>
      this.Command(() => {
        this.run.setTopology(this.editNet.value);
        this.Answer(this.run.build());
      }),
    );
    click('ButtonUceni', () => this.Command(() => this.LearnFromBox()));
    this.editPocet.addEventListener('keydown', (e) => {
      // Enter in the box starts the batch, as in the window.
      if (e.key !== 'Enter' || this.Barred('ButtonUceni')) return;
      e.preventDefault();
      this.Command(() => this.LearnFromBox());
    });
    this.checkStart.addEventListener('change', () => {
      const checked = this.checkStart.checked;
      this.Command(() => this.run.setStart(checked));
    });
    click('ButtonPozice', () => this.Play(() => this.run.newPositions()));
    click('BitBtnSave', () => this.Command(() => this.Save()));
    click('BitBtnLoad', () => Element<HTMLInputElement>('OpenDialog').click());
    Element<HTMLInputElement>('OpenDialog').addEventListener('change', (e) => {
      const input = e.target as HTMLInputElement;
      const file = input.files?.[0];
      input.value = '';
      if (file) file.arrayBuffer().then((bytes) => this.Command(() => this.Load(new Uint8Array(bytes))));
    });
    click('ButtonSdilet', () => this.Command(() => this.Share()));
    const formButton = Element<HTMLButtonElement>('ButtonNovaUloha');
    const formTexts = this.run.lessonForm();
    formButton.textContent = formTexts.button;
    formButton.title = formTexts.buttonHint;
    let lessonForm: LessonForm | null = null;
    click('ButtonNovaUloha', () => {
      lessonForm ??= new LessonForm(this.run, () => PageAddress());
      lessonForm.Open();
    });
    click('ButtonNahled', () => this.ToggleView());
    click('ButtonUloha', () => this.FoldTask(!this.ulohaText.hidden));
    click('ButtonZrusit', () => this.Cancel());
    this.checkVelke.addEventListener('change', () => {
      localStorage.setItem(kLargeKey, this.checkVelke.checked ? '1' : '0');
      this.ShowLarge();
    });
    this.WireTeaching();
    document.addEventListener('keydown', (e) => this.Key(e));
    window.addEventListener('hashchange', () => {
      const link = location.hash;
      this.Command(() => {
        const refusal = this.OpenLink(link);
        if (refusal !== '' && refusal !== '-') ShowMessage(refusal);
      });
    });

    click('ButtonOpakovat', () => this.Command(() => this.Repeat()));
    const texts = this.run.viewTexts();
    const data = Element<HTMLButtonElement>('ButtonDataPrubehu');
    data.textContent = texts.dataCaption;
    data.title = texts.dataHint;
    data.setAttribute('aria-label', texts.dataName);
    SetText(Element('DataVolbaTitle'), texts.dataName);
    SetText(Element('ButtonDataCsv'), texts.csvChoice);
    SetText(Element('ButtonDataTensorBoard'), texts.eventsChoice);
    const choice = Element<HTMLDialogElement>('DataVolba');
    click('ButtonDataPrubehu', () => {
      choice.returnValue = '';
      choice.showModal();
    });
    choice.addEventListener('close', () => {
      const form = choice.returnValue;
      if (form === 'csv') this.Command(() => Download(this.run.curveBytes(), texts.csvFile, 'text/csv'));
      // TensorBoard's events carry the time they were written, as tavomove-train's do.
      if (form === 'tfevents') this.Command(() => Download(this.run.eventFileBytes(Date.now() / 1000), texts.eventsFile, 'application/octet-stream'));
    });
    click('ButtonNavrh', () => this.Command(() => this.Answer(this.run.applyDiagnosisFix())));
    this.editSeminko.addEventListener('input', () => (this.editSeminko.dataset.typed = '1'));
    this.editSeminko.addEventListener('keydown', (e) => {
      // Enter repeats the run only with a seed typed: a stray Enter must not throw a network away.
      if (e.key !== 'Enter') return;
      // The message a refusal shows must not take this Enter as its own OK.
      e.preventDefault();
      if (this.editSeminko.dataset.typed && !this.Barred('ButtonOpakovat')) this.Command(() => this.Repeat());
    });
    this.checkPole.addEventListener('change', () => {
      localStorage.setItem(kFieldKey, this.checkPole.checked ? '1' : '0');
      this.fieldKey = '';
      this.ShowField();
      this.ShowStall();
    });
    this.checkMapy.addEventListener('change', () => {
      localStorage.setItem(kMapsKey, this.checkMapy.checked ? '1' : '0');
      this.diagram.SetMaps(this.checkMapy.checked);
      this.ShowMap();
    });
    for (const edit of [this.editRychlost, this.editSetrvacnost]) {
      edit.addEventListener('change', () => this.Command(() => this.TypeRule()));
      edit.addEventListener('keydown', (e) => {
        if (e.key !== 'Enter') return;
        e.preventDefault();
        this.Command(() => this.TypeRule());
      });
    }
    this.slider.addEventListener('input', () => {
      const at = Number(this.slider.value);
      this.Command(() => this.run.selectAt(at));
    });
    click('ButtonNejlepsi', () => this.Command(() => this.run.selectBest()));
    click('ButtonPosledni', () => this.Command(() => this.run.selectLatest()));
    click('ButtonPokracovat', () => this.Command(() => this.Answer(this.run.continueFromShown())));
  }

  // Runs `command` now, or after the batch that runs; then shows what changed.
  private Command(command: () => void): void {
    if (this.batch) {
      this.waiting.push(command);
      return;
    }
    try {
      command();
    } catch (e) {
      ShowMessage(String(e));
    }
    this.Changed();
  }

  // Runs a command of play (the target moved, new positions) at once, during a batch too, and
  // shows where the squares stand.
  private Play(command: () => void): void {
    try {
      command();
    } catch (e) {
      ShowMessage(String(e));
    }
    this.playfield.Place(this.run.play());
    this.fieldKey = '';
    if (!this.preview.hidden) this.ShowField();
    this.ShowMap();
  }

  private Answer(message: string): void {
    if (message) ShowMessage(message);
  }

  private Key(e: KeyboardEvent): void {
    if (e.key === 'F2') {
      e.preventDefault();
      this.ToggleView();
      return;
    }
    if (e.key === 'Escape' && this.batch) {
      e.preventDefault();
      this.Cancel();
      return;
    }
    const inPreview = this.preview.contains(e.target as Node);
    const typing = e.target instanceof HTMLInputElement && e.target.type !== 'range' && e.target.type !== 'checkbox';
    if (!inPreview || MessageOpen()) return;
    if ((e.ctrlKey || e.metaKey) && !e.shiftKey && e.key.toLowerCase() === 'z') {
      // A box that was not typed in leaves Ctrl+Z to the view, which takes back the last edit.
      const box = e.target as HTMLElement;
      if (typing && !(box.id === 'EditVaha' && !this.diagram.Typing())) return;
      e.preventDefault();
      if (this.Barred('ViewSit')) return;
      this.Command(() => this.run.undoEdit());
      return;
    }
    if (typing || e.target === this.slider) return;
    if ((e.key === 'n' || e.key === 'N') && !e.ctrlKey && !e.metaKey && !e.altKey && !(e.target instanceof HTMLSelectElement)) {
      if (!this.steps.Open()) return;
      e.preventDefault();
      this.Command(() => this.steps.Next());
      return;
    }
    const steps: Record<string, () => void> = {
      ArrowLeft: () => this.run.stepSelection(-1),
      ArrowRight: () => this.run.stepSelection(1),
      Home: () => this.run.selectFirst(),
      End: () => this.run.selectLatest(),
    };
    const step = this.Barred('SliderHistorie') ? undefined : steps[e.key];
    if (step && !(e.target instanceof HTMLButtonElement && e.key.startsWith('Arrow') === false && false)) {
      e.preventDefault();
      this.Command(step);
    }
  }

  // One play tick every 50 ms, kept to its grid so that late ticks do not pile up drift.
  private Tick(): void {
    const now = performance.now();
    const gap = now - this.lastTick;
    this.lastTick = now;
    ++stats.ticks;
    stats.longestGap = Math.max(stats.longestGap, gap);
    if (gap >= 2 * kTickMilliseconds) stats.missed += Math.floor(gap / kTickMilliseconds) - 1;
    try {
      const play = this.teaching ? this.SteerTick() : this.run.tick();
      SetText(this.labelX, play.labelX ?? '');
      SetText(this.labelY, play.labelY ?? '');
      this.playfield.Place(play);
      this.AfterPlay(play);
    } catch (e) {
      ShowMessage(String(e));
    }
    this.nextTick += kTickMilliseconds;
    if (this.nextTick < now) this.nextTick = now + kTickMilliseconds;
    setTimeout(() => this.Tick(), Math.max(0, this.nextTick - performance.now()));
  }

  private AfterPlay(play: Play): void {
    this.TakeEvents();
    if (!this.preview.hidden) {
      this.diagram.Refresh();
      this.diagram.ShowWeight();
      this.ShowField(play);
    }
    this.ShowMap();
  }

  // The texts of teaching by demonstration, from the run's own.
  private ShowTeachTexts(): void {
    const t = this.run.teachTexts();
    const box = Element<HTMLLabelElement>('LabelUkazkou');
    SetText(box.querySelector('span')!, t.teach);
    box.title = this.checkUkazkou.title = t.teachHint;
    this.labelUkazek.title = t.countHint;
    SetText(Element('LabelPruchodu'), t.passes);
    Element('LabelPruchodu').title = this.editPruchodu.title = t.passesHint;
    this.editPruchodu.min = '1';
    this.editPruchodu.max = String(t.mostPasses);
    this.editPruchodu.value = String(t.firstPasses);
    const buttons: [string, string, string][] = [
      ['ButtonUcitUkazky', t.learn, t.learnHint],
      ['ButtonSmazatUkazky', t.clear, t.clearHint],
      ['ButtonUlozitUkazky', t.save, t.saveHint],
      ['ButtonNacistUkazky', t.load, t.loadHint],
    ];
    for (const [id, text, hint] of buttons) {
      SetText(Element(id), text);
      Element(id).title = hint;
    }
    this.ShowDemonstrations();
  }

  private WireTeaching(): void {
    const click = (id: string, action: () => void) => Element(id).addEventListener('click', action);
    this.checkUkazkou.addEventListener('change', () => this.Teach(this.checkUkazkou.checked));
    click('ButtonUcitUkazky', () => this.Command(() => this.Answer(this.run.learnDemonstrations(this.Passes()))));
    click('ButtonSmazatUkazky', () => {
      this.run.clearDemonstrations();
      this.ShowDemonstrations();
    });
    click('ButtonUlozitUkazky', () => Download(this.run.demonstrationsCsv(), 'ukazky.csv', 'text/csv'));
    click('ButtonNacistUkazky', () => Element<HTMLInputElement>('OpenUkazky').click());
    Element<HTMLInputElement>('OpenUkazky').addEventListener('change', (e) => {
      const input = e.target as HTMLInputElement;
      const file = input.files?.[0];
      input.value = '';
      if (!file) return;
      file.arrayBuffer().then((bytes) => {
        this.Answer(this.run.loadDemonstrations(new Uint8Array(bytes)));
        this.ShowDemonstrations();
      });
    });
    this.editPruchodu.addEventListener('change', () => (this.editPruchodu.value = String(this.Passes())));
    // The keys steer before the playfield, which would move the target with the arrows, hears them.
    const keys = new Set(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'a', 'd', 'w', 's']);
    const steering = (e: KeyboardEvent): string => {
      const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
      if (!this.teaching || !keys.has(key) || e.ctrlKey || e.altKey || e.metaKey || MessageOpen()) return '';
      const t = e.target;
      if (t instanceof HTMLInputElement && t.type !== 'checkbox' && t.type !== 'button') return '';
      if (t instanceof HTMLTextAreaElement || this.preview.contains(t as Node)) return '';
      return key;
    };
    document.addEventListener(
      'keydown',
      (e) => {
        const key = steering(e);
        if (!key) return;
        e.preventDefault();
        e.stopPropagation();
        this.held.add(key);
        this.tapped.add(key);
      },
      true,
    );
    document.addEventListener('keyup', (e) => this.held.delete(e.key.length === 1 ? e.key.toLowerCase() : e.key), true);
    window.addEventListener('blur', () => this.held.clear());
    const panel = Element<HTMLDivElement>('Panel');
    const canvas = Element<HTMLCanvasElement>('PlayCanvas');
    const at = (e: PointerEvent) => {
      const box = canvas.getBoundingClientRect();
      return { x: ((e.clientX - box.left) / box.width) * kFieldSize, y: ((e.clientY - box.top) / box.height) * kFieldSize };
    };
    // While teaching, a press anywhere on the playfield (the squares too) drags the agent.
    panel.addEventListener(
      'pointerdown',
      (e) => {
        if (!this.teaching) return;
        e.preventDefault();
        e.stopPropagation();
        panel.focus();
        panel.setPointerCapture(e.pointerId);
        this.drag = { pointer: e.pointerId, ...at(e) };
      },
      true,
    );
    panel.addEventListener('pointermove', (e) => {
      if (this.drag?.pointer === e.pointerId) this.drag = { pointer: e.pointerId, ...at(e) };
    });
    const end = (e: PointerEvent) => {
      if (this.drag?.pointer === e.pointerId) this.drag = null;
    };
    panel.addEventListener('pointerup', end);
    panel.addEventListener('pointercancel', end);
  }

  // Turns teaching by demonstration on or off; off, play is the network's again.
  private Teach(on: boolean): void {
    this.teaching = on;
    this.held.clear();
    this.tapped.clear();
    this.drag = null;
    Element('Panel').classList.toggle('steering', on);
    const label4 = Element('Label4');
    if (on) {
      this.label4Text = label4.textContent ?? '';
      SetText(label4, this.run.teachTexts().steerHint);
    } else if (this.label4Text) {
      SetText(label4, this.label4Text);
    }
    this.demonstrationsShown = -1;
    this.ShowDemonstrations();
  }

  // One tick steered by the learner: the keys held or tapped since the last tick, or the drag.
  private SteerTick(): Play {
    const down = (a: string, b: string) => this.held.has(a) || this.held.has(b) || this.tapped.has(a) || this.tapped.has(b);
    const d = this.drag;
    const play = this.run.steerTick(
      down('ArrowLeft', 'a'),
      down('ArrowRight', 'd'),
      down('ArrowUp', 'w'),
      down('ArrowDown', 's'),
      d !== null,
      d?.x ?? 0,
      d?.y ?? 0,
    );
    this.tapped.clear();
    this.ShowDemonstrations();
    return play;
  }

  // "Ukázek: N", and the demonstrations' arrows on the playfield while teaching.
  private ShowDemonstrations(): void {
    SetText(this.labelUkazek, this.run.demonstrationCountText());
    // The controls show while the learner teaches and while there are demonstrations to learn,
    // save or clear; otherwise only the box takes room under the playfield.
    Element('Ukazky').classList.toggle('teaching', this.teaching || this.run.demonstrationCount() > 0);
    const count = this.teaching ? this.run.demonstrationCount() : 0;
    if (count === this.demonstrationsShown) return;
    this.demonstrationsShown = count;
    this.playfield.SetDemonstrations(this.teaching ? this.run.demonstrationArrows() : null);
  }

  // The passes "Průchodů" reads: a whole number from 1 to the most, 10 for no number.
  private Passes(): number {
    const t = this.run.teachTexts();
    const n = Math.round(Number(this.editPruchodu.value));
    return Number.isFinite(n) && this.editPruchodu.value.trim() !== '' ? Math.min(Math.max(n, 1), t.mostPasses) : t.firstPasses;
  }

  // Everything the page shows, brought in line with the session after a command.
  private Changed(): void {
    this.TakeEvents();
    this.checkStart.checked = this.run.start();
    SetText(this.labelSynapse, this.run.synapses());
    SetText(this.labelCelkem, this.run.learnedCountText());
    if (document.activeElement !== this.editNet && this.editNet.value !== this.run.topology()) {
      this.editNet.value = this.run.topology();
    }
    this.playfield.Place(this.run.play());
    this.ShowSeed();
    this.ShowRule();
    this.ShowView(!this.preview.hidden);
    this.ShowLesson();
    this.steps.Follow();
  }

  // The lesson of the link opened: its task and goal above the playfield, and the controls it
  // hides or locks; nothing of it for a link that is no lesson.
  private ShowLesson(): void {
    const lesson = this.run.lesson();
    const key = JSON.stringify(lesson);
    if (key !== this.lessonKey) {
      this.lessonKey = key;
      for (const e of document.querySelectorAll('.lesson-hidden')) e.classList.remove('lesson-hidden');
      for (const e of this.locked) this.Unlock(e);
      this.locked = [];
      const show = lesson.task !== '' || lesson.goal !== '';
      this.uloha.hidden = !show;
      this.uloha.setAttribute('aria-label', lesson.panelName);
      SetText(Element('UlohaNadpis'), lesson.heading);
      SetText(this.ulohaText, lesson.task);
      this.buttonUloha.hidden = lesson.task === '';
      this.buttonUloha.title = lesson.foldHint;
      this.buttonUloha.dataset.fold = lesson.fold;
      this.buttonUloha.dataset.unfold = lesson.unfold;
      this.FoldTask(false);
      SetText(Element('UlohaCil'), lesson.goal);
      for (const name of lesson.hide) {
        for (const e of this.LessonElements(name)) e.classList.add('lesson-hidden');
      }
      for (const name of lesson.lock) {
        for (const e of this.LessonElements(name)) {
          this.locked.push(e);
          e.dataset.lessonTitle = e.getAttribute('title') ?? '';
        }
      }
      for (const e of this.locked) e.title = lesson.locked;
    }
    this.LockControls();
    this.ShowGoal();
    // The first steps only until a batch was learned, and never beside a lesson's own task.
    this.prvniKroky.hidden = localStorage.getItem(kFirstStepsKey) === '1' || lesson.task !== '';
  }

  // "Velké písmo": the stylesheet makes the text and the squares larger; the canvases write
  // their texts anew at the new size.
  private ShowLarge(): void {
    document.documentElement.classList.toggle('large', this.checkVelke.checked);
    this.playfield.Fit();
    if (!this.preview.hidden) {
      this.diagram.Refresh();
      this.curve.Show();
    }
  }

  // The elements that a lesson's control name stands for: the control, the caption that names
  // it, and, for the whole view, the button that opens it.
  private LessonElements(name: string): HTMLElement[] {
    const control = document.getElementById(name);
    if (!control) return [];
    const out: HTMLElement[] = [control];
    const label = control.closest<HTMLElement>('label.check') ?? document.querySelector<HTMLElement>(`label[for="${name}"]`);
    if (label) out.push(label);
    if (name === 'preview') out.push(this.buttonNahled);
    return out;
  }

  // Whether the lesson hides or locks the control `id`, so that no key does what it would.
  private Barred(id: string): boolean {
    const e = Element(id);
    return e.classList.contains('lesson-hidden') || this.locked.includes(e);
  }

  // Locked controls stay disabled, whatever the page would otherwise allow them.
  private LockControls(): void {
    for (const e of this.locked) {
      if (e instanceof HTMLButtonElement || e instanceof HTMLInputElement) {
        e.disabled = true;
      } else {
        e.inert = true;
      }
      e.setAttribute('aria-disabled', 'true');
    }
  }

  private Unlock(e: HTMLElement): void {
    if (e instanceof HTMLButtonElement || e instanceof HTMLInputElement) e.disabled = false;
    e.inert = false;
    e.removeAttribute('aria-disabled');
    const title = e.dataset.lessonTitle ?? '';
    if (title) e.title = title;
    else e.removeAttribute('title');
    delete e.dataset.lessonTitle;
  }

  private FoldTask(folded: boolean): void {
    this.ulohaText.hidden = folded;
    this.buttonUloha.setAttribute('aria-expanded', folded ? 'false' : 'true');
    SetText(this.buttonUloha, (folded ? this.buttonUloha.dataset.unfold : this.buttonUloha.dataset.fold) ?? '');
  }

  // The goal's state, judged anew as the run is scored.
  private ShowGoal(): void {
    const state = this.run.goalState();
    SetText(this.ulohaStav, state.line);
    this.ulohaStav.classList.toggle('reached', state.examples >= 0);
    this.ulohaStav.dataset.examples = String(state.examples);
  }

  private TakeEvents(): void {
    let history = false;
    let network = false;
    for (const event of this.run.takeEvents()) {
      switch (event) {
        case 'built':
        case 'repeated':
          network = true;
          break;
        case 'seed':
          this.ShowSeed(true);
          break;
        case 'loaded':
          this.editNet.value = this.run.topology();
          network = true;
          break;
        case 'resumed':
          this.editNet.value = this.run.topology();
          network = true;
          break;
        case 'continued':
          network = true;
          break;
        // A batch learns on the network shown: what is selected in the diagram stays selected,
        // as in the window, and its map stays on the playfield.
        case 'ended':
          history = true;
          break;
        case 'history':
          history = true;
          break;
        case 'edited':
          this.ScoreWhenEditsPause();
          history = true;
          break;
        case 'selection':
          history = true;
          break;
        case 'stall':
          this.ShowStall();
          break;
      }
    }
    if (network) this.diagram.Replaced();
    if ((history || network) && !this.preview.hidden) {
      this.ShowHistory();
      this.diagram.ShowWeight();
    }
    if (history || network) {
      this.ShowGoal();
      // What is shown, as the session counts it: during a batch its latest point, after a step
      // back the snapshot's, "?" after a file without its run.
      SetText(this.labelCelkem, this.run.learnedCountText());
      this.fieldKey = '';
    }
  }

  // The edited network is scored once the edits pause, as the window scores it.
  private ScoreWhenEditsPause(): void {
    clearTimeout(this.editScore);
    this.editScore = setTimeout(() => {
      if (this.run.scoreEditsPaused()) this.Changed();
    }, this.run.editScorePause());
  }

  // The run's seed, unless the user is typing one or typed one not yet used.
  private ShowSeed(force = false): void {
    if (!force && (document.activeElement === this.editSeminko || this.editSeminko.dataset.typed)) return;
    this.editSeminko.value = this.run.seedText();
    delete this.editSeminko.dataset.typed;
  }

  private ShowRule(): void {
    if (document.activeElement !== this.editRychlost) this.editRychlost.value = this.run.rateText();
    if (document.activeElement !== this.editSetrvacnost) this.editSetrvacnost.value = this.run.momentumText();
  }

  private TypeRule(): void {
    const refusal = this.run.typeRule(this.editRychlost.value, this.editSetrvacnost.value);
    // The boxes show the rule in force before the message takes the focus from them.
    this.editRychlost.value = this.run.rateText();
    this.editSetrvacnost.value = this.run.momentumText();
    this.Answer(refusal);
  }

  private Repeat(): void {
    // The seed typed is used: Enter in the box needs a new one before it repeats again.
    delete this.editSeminko.dataset.typed;
    this.Answer(this.run.repeat(this.editSeminko.value));
  }

  private TypeWeight(item: Item, text: string): void {
    const refusal = this.run.typeWeight(item.Layer, item.Neuron, item.Connection ? item.Input : -1, text);
    if (!refusal) {
      this.diagram.WeightTaken();
      return;
    }
    this.diagram.WeightRefused();
    ShowMessage(refusal);
  }

  private ToggleView(): void {
    if (this.Barred('ButtonNahled')) return;
    const open = this.preview.hidden;
    localStorage.setItem(kViewKey, open ? '1' : '0');
    this.ShowView(open);
    // The run is scored while the view is open; switching waits for a batch like any command.
    this.Command(() => this.run.setScoring(open));
    if (open) this.preview.scrollIntoView({ block: 'nearest', behavior: 'smooth' });
  }

  private ShowView(open: boolean): void {
    this.preview.hidden = !open;
    this.buttonNahled.setAttribute('aria-pressed', open ? 'true' : 'false');
    document.body.classList.toggle('with-view', open);
    if (!open) {
      this.playfield.SetField(null, null);
      this.fieldKey = '';
      this.ShowMap();
      this.labelZastaveni.textContent = '';
      return;
    }
    this.diagram.SetInputNames();
    this.diagram.Refresh();
    this.ShowHistory();
    this.ShowField();
    this.ShowMap();
    this.ShowStall();
  }

  // The neurons' maps of the network shown brought up to date by the session, the time of each
  // computing kept for the benchmarks; their version, or -1 for none.
  private Maps(): number {
    const started = performance.now();
    const version = this.run.maps();
    if (version !== this.mapsVersion) {
      this.mapsVersion = version;
      if (version >= 0) stats.mapTimes.push(performance.now() - started);
    }
    return version;
  }

  // The selected neuron's map on the playfield while the view is open with its maps on, drawn
  // anew only when the maps or the neuron changed.
  private ShowMap(): void {
    const selected = this.diagram.Selected();
    const neuron = !this.preview.hidden && this.checkMapy.checked && selected && !selected.Connection && selected.Layer >= 1 ? selected : null;
    const version = neuron ? this.Maps() : -1;
    const key = neuron && version >= 0 ? `${version},${neuron.Layer},${neuron.Neuron}` : '';
    if (key === this.mapKey) return;
    this.mapKey = key;
    if (!neuron || !key) {
      this.playfield.SetMap(null, 0);
      return;
    }
    const texts = this.run.viewTexts();
    this.playfield.SetMap(this.run.mapColours(neuron.Layer, neuron.Neuron, kMapAlpha), this.run.mapSize(), texts.mapOverlay, texts.mapOverlayHint);
  }

  private ShowHistory(): void {
    const h = this.run.history();
    this.slider.max = String(Math.max(h.count - 1, 0));
    this.slider.value = String(h.at);
    this.slider.disabled = h.count <= 1;
    this.slider.setAttribute('aria-valuetext', this.run.shownStateLine());
    this.buttonNejlepsi.disabled = !h.best;
    this.buttonPosledni.disabled = !h.shown;
    this.buttonPokracovat.disabled = !h.entry;
    this.LockControls();
    // During a batch the line changes at every point: heard once the batch ended.
    this.labelStav.setAttribute('aria-live', this.batch ? 'off' : 'polite');
    SetText(this.labelStav, this.run.shownStateLine());
    SetText(this.labelHodnoceni, this.run.scoringNote());
    this.ShowDiagnosis();
    SetText(this.labelPole, this.run.fieldNote());
    this.curve.Show();
  }

  // The steering field on the playfield, drawn anew only when the target, the inputs or the
  // network changed.
  private ShowField(play?: Play): void {
    const wanted = !this.preview.hidden && this.checkPole.checked;
    const p = play ?? this.run.play();
    const key = wanted ? `${p.targetX},${p.targetY},${this.run.fourInputs()},${this.run.networkVersion()}` : '';
    const stall = wanted ? this.run.stallSpot() : null;
    const stallKey = stall ? `${stall.x},${stall.y}` : '';
    if (key + stallKey === this.fieldKey) return;
    this.fieldKey = key + stallKey;
    this.playfield.SetField(wanted ? this.run.field() : null, stall);
  }

  // "Proč se neučí?" and its button, while something keeps the network shown from learning.
  private ShowDiagnosis(): void {
    const { line, fix } = this.preview.hidden ? { line: '', fix: '' } : this.run.diagnosis();
    // During a batch the line may change at every point: heard once the batch ended.
    this.labelProcNeuci.setAttribute('aria-live', this.batch ? 'off' : 'polite');
    this.labelProcNeuci.hidden = line === '';
    SetText(this.labelProcNeuci, line);
    this.buttonNavrh.hidden = fix === '';
    SetText(this.buttonNavrh, fix);
  }

  private ShowStall(): void {
    const line = this.preview.hidden ? '' : this.run.stallLine(this.checkPole.checked);
    SetText(this.labelZastaveni, line);
    this.fieldKey = '';
  }

  // "Učení": the batch goes to the worker; the page plays on and keeps what the user does for
  // after it.
  private Learn(count: number, done: () => void = () => {}, job?: Uint8Array): void {
    job ??= this.run.beginBatch(count);
    this.TakeEvents();
    this.batch = { done, shown: false, started: performance.now(), count };
    ++stats.batchesRunning;
    // A replay shows its progress from its first batch on: its batches may each be short.
    if (this.replay) {
      this.ShowProgress();
    } else {
      setTimeout(() => this.ShowProgress(), kQuietBatchMilliseconds);
    }
    this.Post({ type: 'job', job });
  }

  // "Učení" with the count the box reads as; the status line says what was read and, after the
  // batch, what it learned.
  private LearnFromBox(): void {
    const text = this.editPocet.value;
    const count = this.run.countOf(text);
    ShowStatus(this.run.learnNote(text, count));
    this.Learn(count, () => {
      ShowStatus(this.run.learnedNote(text, count, this.run.batchLearned()));
      if (this.run.batchLearned() > 0) {
        localStorage.setItem(kFirstStepsKey, '1');
        this.prvniKroky.hidden = true;
      }
    });
  }

  private ShowProgress(): void {
    if (!this.batch) return;
    let total = this.batch.count;
    let done = Math.min(this.run.batchDone(), total);
    let text = this.run.batchProgressText(done, total);
    if (this.replay) {
      const r = this.replay;
      total = r.total;
      done = Math.min(r.before + done, total);
      text = this.run.replayProgressNote(r.step + 1, r.steps, done, total);
    }
    if (!this.batch.shown) {
      this.batch.shown = true;
      this.progress.hidden = false;
    }
    this.progressBar.max = Math.max(total, 1);
    this.progressBar.value = done;
    SetText(this.progressText, text);
  }

  // Escape or "Zrušit": the batch stops after the examples learned, and a replay with it.
  private Cancel(): void {
    if (!this.batch) return;
    if (this.replay) this.replay.stopped = true;
    this.Post({ type: 'stop' });
  }

  private Post(message: ToWorker): void {
    if (!this.workerReady) {
      this.toWorker.push(message);
      return;
    }
    if (message.type === 'job') {
      this.worker.postMessage(message, [message.job.buffer]);
    } else {
      this.worker.postMessage(message);
    }
  }

  private FromWorker(message: FromWorker): void {
    if (message.type === 'ready') {
      this.workerReady = true;
      for (const waiting of this.toWorker.splice(0)) this.Post(waiting);
      return;
    }
    if (message.type === 'failed') {
      ShowMessage(message.message);
      if (this.batch) this.EndBatch();
      return;
    }
    // The map's messages come only from the map's own workers.
    if (message.type !== 'events') return;
    let ended = false;
    try {
      ended = this.run.adoptBatch(message.events);
    } catch (e) {
      ShowMessage(String(e));
      ended = true;
    }
    if (this.batch?.shown) this.ShowProgress();
    this.TakeEvents();
    if (ended) this.EndBatch();
  }

  private EndBatch(): void {
    const batch = this.batch;
    this.batch = null;
    --stats.batchesRunning;
    if (batch) stats.lastBatch = { learned: this.run.batchLearned(), milliseconds: performance.now() - batch.started };
    this.progress.hidden = true;
    this.Changed();
    batch?.done();
    // What the user did meanwhile runs now, in order; a command that starts a batch makes the
    // rest wait again.
    while (!this.batch && this.waiting.length > 0) {
      this.Command(this.waiting.shift()!);
    }
  }

  // Opens a run of the map of many runs as the current run: its link, replayed as any link is.
  OpenRunLink(fragment: string): void {
    const link = '#' + fragment;
    if (location.hash !== link) {
      location.hash = link;
      return;
    }
    this.Command(() => {
      const refusal = this.OpenLink(link);
      if (refusal !== '' && refusal !== '-') ShowMessage(refusal);
    });
  }

  private Save(): void {
    const bytes = this.run.fileBytes();
    const name = this.run.fileName();
    Download(bytes, name, 'application/octet-stream');
    ShowStatus(this.run.savedToFileNote(name));
  }

  private Load(bytes: Uint8Array): void {
    const refusal = this.run.loadFile(bytes);
    if (refusal) {
      ShowMessage(refusal);
      return;
    }
    this.Answer(this.run.loadWarning());
    ShowStatus(this.run.viewTexts().loadedFromFile);
  }

  private Share(): void {
    const recipe = this.run.recipeText();
    if (!recipe) {
      ShowMessage(this.run.noRecipeMessage());
      return;
    }
    const link = `${PageAddress()}#${recipe}`;
    history.replaceState(null, '', `#${recipe}`);
    const told = () => ShowStatus(this.run.viewTexts().linkCopied);
    if (navigator.clipboard?.writeText) {
      navigator.clipboard.writeText(link).then(told, () =>
        ShowStatus(this.run.viewTexts().linkNotCopied),
      );
    } else {
      ShowStatus(this.run.viewTexts().linkInAddress);
    }
  }

  // Opens the run of a link's fragment: "" when it did (its steps then follow, batches in the
  // worker), "-" when there was no recipe at all, else the Czech refusal. A cancel ends the replay
  // where it is, and the address bar then holds the link of the run as it stands.
  private OpenLink(fragment: string): string {
    const opened = this.run.openRecipe(fragment);
    if (opened !== '') return opened;
    this.TakeEvents();
    const steps = this.run.recipeSteps();
    const replay = { steps, step: 0, total: this.run.recipeExamples(0), before: 0, stopped: false };
    this.replay = replay;
    const cutShort = () => {
      this.replay = null;
      this.run.replayStopped();
      this.Changed();
      const recipe = this.run.recipeText();
      history.replaceState(null, '', recipe ? `#${recipe}` : `${location.pathname}${location.search}`);
    };
    const next = (): void => {
      if (replay.stopped) {
        cutShort();
        ShowStatus(this.run.replayStoppedNote(this.run.replayStep(), steps, replay.before, replay.total));
        return;
      }
      for (;;) {
        replay.step = this.run.replayStep();
        const step = this.run.replayNext();
        if (step.kind === 'end') break;
        if (step.kind === 'batch') {
          if (replay.before === 0) ShowStatus(this.run.replayProgressNote(replay.step + 1, steps, 0, replay.total));
          this.Learn(
            step.count,
            () => {
              replay.before += this.run.batchLearned();
              next();
            },
            this.run.replayBatch(),
          );
          return;
        }
        this.Changed();
        if (step.kind === 'refused') {
          cutShort();
          ShowMessage(step.message);
          return;
        }
      }
      this.replay = null;
      this.ShowView(this.run.scoring());
      if (this.run.scoring() !== !this.preview.hidden) localStorage.setItem(kViewKey, this.run.scoring() ? '1' : '0');
      if (steps > 0) ShowStatus(this.run.viewTexts().linkRepeated);
    };
    next();
    return '';
  }
}

// The page's address without its query and fragment, which a link follows; file:// has no origin
// to build it from.
function PageAddress(): string {
  const here = new URL(location.href);
  here.search = '';
  here.hash = '';
  return here.href;
}

LoadModule(base).then(
  (module) => {
    UseLanguage(module);
    const run = new module.PageRun();
    const page = new Page(run);
    const map = new RunMapPanel(module, base, (fragment) => page.OpenRunLink(fragment));
    Element('ButtonMapa').addEventListener('click', () => map.Open());
    page.Start();
    OfferLanguages(module, () => run.recipeText());
  },
  (e) => {
    SetText(Element('Status'), `TavoMove se nepodařilo spustit: ${String(e)}`);
  },
);

// The single file has no files beside it for a service worker to keep.
if (!TAVO_SINGLE_FILE && 'serviceWorker' in navigator && location.protocol !== 'file:') {
  navigator.serviceWorker.register(new URL('sw.js', base)).catch(() => {});
}
