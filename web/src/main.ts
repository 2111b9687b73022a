// TavoMove in the browser: the main window's controls, the playfield and the network view over the
// run session built to WebAssembly. The session decides everything about the run; this file
// passes the user's commands to it in order, shows what it answers, and hands long batches to a
// Web Worker so that the page never stands still.
// First, so that no library reads a language tag Intl refuses.
import './language';
import { Element, MessageOpen, SetText, ShowMessage, ShowStatus } from './dom';
import { Diagram, Item } from './diagram';
import { LearningCurve } from './curve';
import { LessonForm } from './lesson_form';
import { FromWorker, LoadModule, PageRun, Play, StartWorker, ToWorker } from './module';
import { Playfield } from './playfield';

const kTickMilliseconds = 50;
// A batch that has not ended after this long shows its progress, as in the window.
const kQuietBatchMilliseconds = 400;
const kViewKey = 'tavomove.nahled';
const kFieldKey = 'tavomove.polekroku';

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
}
const stats: PageStats = {
  ready: 0,
  ticks: 0,
  missed: 0,
  longestGap: 0,
  frames: 0,
  batchesRunning: 0,
  lastBatch: { learned: 0, milliseconds: 0 },
};
(window as unknown as { tavoStats: PageStats }).tavoStats = stats;
// The examples of the current run's scored points, for the tests.
let curveExamples: () => number[] = () => [];
(window as unknown as { tavoCurve: () => number[] }).tavoCurve = () => curveExamples();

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

  private readonly playfield: Playfield;
  private readonly diagram: Diagram;
  private readonly curve: LearningCurve;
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
  private editScore: ReturnType<typeof setTimeout> | undefined;
  private nextTick = 0;
  private lastTick = 0;
  // The lesson shown, so that its controls are hidden and locked anew only when it changed.
  private lessonKey = '';
  private locked: HTMLElement[] = [];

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
    const hints = run.keyHints();
    this.labelProcNeuci.title = hints.diagnosis;
    this.buttonNavrh.title = hints.diagnosisFix;
    this.buttonNavrh.setAttribute('aria-label', hints.diagnosisFixName);
    this.worker = StartWorker(base);
    this.worker.onmessage = (e: MessageEvent<FromWorker>) => this.FromWorker(e.data);
    curveExamples = () => Array.from(run.curve().current.examples);
    this.Wire();
  }

  // Start-up as the window's: the topology "4-5-2" built from a seed of the clock and placed;
  // a link's run instead when the address carries one.
  Start(): void {
    // A touch screen is tapped, not clicked with a mouse.
    if (matchMedia('(pointer: coarse)').matches) SetText(Element('Label4'), this.run.keyHints().touchCaption);
    this.editNet.value = '4-5-2';
    this.checkPole.checked = localStorage.getItem(kFieldKey) === '1';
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
    document.addEventListener('keydown', (e) => this.Key(e));
    window.addEventListener('hashchange', () => {
      const link = location.hash;
      this.Command(() => {
        const refusal = this.OpenLink(link);
        if (refusal !== '' && refusal !== '-') ShowMessage(refusal);
      });
    });

    click('ButtonOpakovat', () => this.Command(() => this.Repeat()));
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
      const play = this.run.tick();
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
        case 'ended':
          network = true;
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
    if (!this.run.scoring()) return;
    clearTimeout(this.editScore);
    this.editScore = setTimeout(() => {
      if (this.run.scoreLatest()) this.Changed();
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
      this.playfield.SetField(new Float64Array(0), null);
      this.fieldKey = '';
      this.labelZastaveni.textContent = '';
      return;
    }
    this.diagram.SetInputNames();
    this.diagram.Refresh();
    this.ShowHistory();
    this.ShowField();
    this.ShowStall();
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
    this.playfield.SetField(wanted ? this.run.field() : new Float64Array(0), stall);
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
    this.Learn(count, () => ShowStatus(this.run.learnedNote(text, count, this.run.batchLearned())));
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

  private Save(): void {
    const bytes = this.run.fileBytes();
    const name = this.run.fileName();
    const blob = new Blob([bytes as Uint8Array<ArrayBuffer>], { type: "application/octet-stream" });
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = name;
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
    ShowStatus(`Síť se uložila do souboru ${name}.`);
  }

  private Load(bytes: Uint8Array): void {
    const refusal = this.run.loadFile(bytes);
    if (refusal) {
      ShowMessage(refusal);
      return;
    }
    this.Answer(this.run.loadWarning());
    ShowStatus('Síť se načetla ze souboru.');
  }

  private Share(): void {
    const recipe = this.run.recipeText();
    if (!recipe) {
      ShowMessage(this.run.noRecipeMessage());
      return;
    }
    const link = `${PageAddress()}#${recipe}`;
    history.replaceState(null, '', `#${recipe}`);
    const told = () => ShowStatus('Odkaz, který tento běh zopakuje, je ve schránce i v adresním řádku.');
    if (navigator.clipboard?.writeText) {
      navigator.clipboard.writeText(link).then(told, () =>
        ShowStatus('Odkaz, který tento běh zopakuje, je v adresním řádku; schránka ho nepřijala.'),
      );
    } else {
      ShowStatus('Odkaz, který tento běh zopakuje, je v adresním řádku.');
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
      if (steps > 0) ShowStatus('Běh z odkazu je zopakovaný.');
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
  (module) => new Page(new module.PageRun()).Start(),
  (e) => {
    SetText(Element('Status'), `TavoMove se nepodařilo spustit: ${String(e)}`);
  },
);

// The single file has no files beside it for a service worker to keep.
if (!TAVO_SINGLE_FILE && 'serviceWorker' in navigator && location.protocol !== 'file:') {
  navigator.serviceWorker.register(new URL('sw.js', base)).catch(() => {});
}
