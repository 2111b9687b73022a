// "Mapa běhů", the map of many runs, in its own dialog: the boxes read by run/run_map, the runs
// handed to a pool of Web Workers (one per processor the browser reports), each a session of its
// own, the cells filling in as runs end, "Zastavit", a cell's runs listed, a run opened as the
// current run by its link, and the summary downloaded as tavomove-train --summary writes it.
import { Download, Element, SetText, ShowMessage } from './dom';
import { FromWorker, PageMap, StartWorker, TavoModule, ToWorker } from './module';

// What the page measures of the map, for the tests and benchmarks.
export interface MapStats {
  workers: number;
  running: boolean;
  ended: number;
  runs: number;
  // Milliseconds from "Spustit" to the last run's end, and the examples learned meanwhile.
  milliseconds: number;
  examples: number;
}

export class RunMapPanel {
  private readonly dialog = Element<HTMLDialogElement>('MapaBehu');
  private readonly boxes = ['EditMapaTvar', 'EditMapaRychlosti', 'EditMapaSetrvacnosti', 'EditMapaSeminka', 'EditMapaVzory', 'EditMapaHodnoceni'].map((id) =>
    Element<HTMLInputElement>(id),
  );
  private readonly start = Element<HTMLButtonElement>('ButtonMapaSpustit');
  private readonly stop = Element<HTMLButtonElement>('ButtonMapaZastavit');
  private readonly save = Element<HTMLButtonElement>('ButtonMapaData');
  private readonly table = Element<HTMLTableElement>('TableMapa');
  private readonly list = Element<HTMLUListElement>('ListMapaBehy');
  private readonly state = Element<HTMLParagraphElement>('LabelMapaStav');
  private readonly command = Element<HTMLParagraphElement>('LabelMapaPrikaz');
  private readonly cellLine = Element<HTMLParagraphElement>('LabelMapaBunka');
  private readonly map: PageMap;
  private readonly texts: ReturnType<PageMap['texts']>;
  private readonly workers: Worker[] = [];
  // The run each worker makes, -1 for none.
  private readonly busy: number[] = [];
  private next = 0;
  private stopped = false;
  private cell = -1;
  private started = 0;
  readonly stats: MapStats;

  constructor(
    module: TavoModule,
    private readonly base: string,
    // Opens a run's link as the current run.
    private readonly openLink: (fragment: string) => void,
  ) {
    this.map = new module.PageMap();
    this.texts = this.map.texts();
    const count = Math.max(1, Math.min(navigator.hardwareConcurrency || 1, 64));
    this.stats = { workers: count, running: false, ended: 0, runs: 0, milliseconds: 0, examples: 0 };
    for (const c of this.texts.controls) {
      const element = document.querySelector<HTMLElement>(`[data-control="${c.id}"]`);
      if (!element) continue;
      element.title = c.hint;
      if (element instanceof HTMLInputElement) {
        const label = document.querySelector<HTMLLabelElement>(`label[for="${c.id}"]`);
        if (label) {
          label.textContent = c.caption;
          label.title = c.hint;
        }
      } else if (c.caption) {
        element.textContent = c.caption;
      }
      // Named as the window names it, also while the dialog is closed.
      element.setAttribute('aria-label', c.name);
    }
    SetText(Element('MapaTitle'), this.texts.title);
    SetText(Element('LabelMapaLegenda'), this.texts.legend);
    SetText(this.cellLine, this.texts.noCell);
    const d = this.map.defaults();
    [d.topology, d.rates, d.momenta, d.seeds, d.examples, d.every].forEach((text, i) => (this.boxes[i].value = text));
    SetText(this.state, this.map.workersText(count));
    for (const box of this.boxes) {
      box.addEventListener('keydown', (e) => {
        if (e.key === 'Enter') this.Start();
      });
    }
    this.start.addEventListener('click', () => this.Start());
    this.stop.addEventListener('click', () => this.Stop());
    this.save.addEventListener('click', () => this.Save());
    Element('ButtonMapaZavrit').addEventListener('click', () => this.dialog.close());
    // Closed, the map goes on (a run opened closes it), as in the window; "Zastavit" stops it.
    (window as unknown as { tavoMap: MapStats }).tavoMap = this.stats;
  }

  Open(): void {
    if (!this.dialog.open) this.dialog.showModal();
  }

  private Running(): boolean {
    return this.busy.some((run) => run >= 0);
  }

  private Start(): void {
    if (this.Running()) return;
    const refusal = this.map.read(...(this.boxes.map((b) => b.value) as [string, string, string, string, string, string]));
    if (refusal) {
      ShowMessage(refusal);
      return;
    }
    this.next = 0;
    this.stopped = false;
    this.cell = -1;
    this.started = performance.now();
    Object.assign(this.stats, { running: true, ended: 0, runs: this.map.runCount(), milliseconds: 0, examples: 0 });
    this.list.replaceChildren();
    SetText(this.cellLine, this.texts.noCell);
    this.DrawTable();
    while (this.workers.length < this.stats.workers) {
      const worker = StartWorker(this.base);
      const index = this.workers.length;
      worker.onmessage = (e: MessageEvent<FromWorker>) => this.FromWorker(index, e.data);
      this.workers.push(worker);
      this.busy.push(-1);
    }
    for (let i = 0; i < this.workers.length; ++i) this.Hand(i);
    this.ShowState();
  }

  // Gives worker `index` the next run, if any is left and the map goes on.
  private Hand(index: number): void {
    this.busy[index] = -1;
    if (this.stopped || this.next >= this.map.runCount()) return;
    const run = this.next++;
    this.busy[index] = run;
    this.workers[index].postMessage({ type: 'map', job: this.map.job(run) } satisfies ToWorker);
  }

  private FromWorker(index: number, message: FromWorker): void {
    if (message.type === 'mapEnded') {
      this.map.record(message.run, message.curve, message.stopped);
      this.stats.examples += message.learned;
      this.ShowCell(this.map.cellOf(message.run));
      this.Hand(index);
      if (!this.Running()) {
        this.stats.running = false;
        this.stats.milliseconds = performance.now() - this.started;
      }
      this.stats.ended = this.map.endedCount();
      this.ShowState();
    } else if (message.type === 'mapFailed' || message.type === 'failed') {
      this.busy[index] = -1;
      this.stopped = true;
      this.stats.running = this.Running();
      ShowMessage(message.message);
      this.ShowState();
    }
  }

  private Stop(): void {
    if (!this.Running()) return;
    this.stopped = true;
    for (let i = 0; i < this.workers.length; ++i) {
      if (this.busy[i] >= 0) this.workers[i].postMessage({ type: 'mapStop' } satisfies ToWorker);
    }
    this.ShowState();
  }

  private ShowState(): void {
    const running = this.Running();
    this.start.disabled = running;
    this.stop.disabled = !running || this.stopped;
    this.save.disabled = this.map.endedCount() === 0;
    let text = this.map.progressText();
    if (running) text += ' ' + this.map.workersText(this.workers.length);
    else if (this.stopped) text += ' ' + this.texts.stopped;
    SetText(this.state, text);
    SetText(this.command, this.map.commandLine());
  }

  private DrawTable(): void {
    const columns = this.map.columns();
    const head = document.createElement('tr');
    const corner = document.createElement('th');
    corner.textContent = this.texts.corner;
    head.append(corner);
    for (const heading of this.map.columnHeadings()) {
      const th = document.createElement('th');
      th.scope = 'col';
      th.textContent = heading;
      head.append(th);
    }
    const rows = [head];
    this.map.rowHeadings().forEach((heading, r) => {
      const tr = document.createElement('tr');
      const th = document.createElement('th');
      th.scope = 'row';
      th.textContent = heading;
      tr.append(th);
      for (let c = 0; c < columns; ++c) {
        const cell = r * columns + c;
        const td = document.createElement('td');
        td.dataset.cell = String(cell);
        td.tabIndex = 0;
        td.setAttribute('role', 'button');
        td.addEventListener('click', () => this.Choose(cell));
        td.addEventListener('keydown', (e) => {
          if (e.key === 'Enter' || e.key === ' ') {
            e.preventDefault();
            this.Choose(cell);
          }
        });
        tr.append(td);
      }
      rows.push(tr);
    });
    this.table.replaceChildren(...rows);
    for (let cell = 0; cell < this.map.cellCount(); ++cell) this.ShowCell(cell);
  }

  private ShowCell(cell: number): void {
    const td = this.table.querySelector<HTMLTableCellElement>(`td[data-cell="${cell}"]`);
    if (td) {
      SetText(td, this.map.cellText(cell));
      td.title = this.map.cellHint(cell);
      const colour = this.map.cellColour(cell);
      td.style.background = colour;
      td.style.color = colour ? '#000' : '';
      td.setAttribute('aria-label', td.title);
    }
    if (cell === this.cell) this.ListRuns();
  }

  private Choose(cell: number): void {
    this.cell = cell;
    for (const td of this.table.querySelectorAll('td')) td.setAttribute('aria-selected', String(td.dataset.cell === String(cell)));
    SetText(this.cellLine, this.map.cellHeading(cell));
    this.ListRuns();
  }

  private ListRuns(): void {
    const items = Array.from(this.map.runsOf(this.cell), (run) => {
      const li = document.createElement('li');
      li.textContent = this.map.runText(run);
      li.dataset.run = String(run);
      if (this.map.ended(run)) {
        li.tabIndex = 0;
        li.setAttribute('role', 'button');
        li.addEventListener('click', () => this.OpenRun(run));
        li.addEventListener('keydown', (e) => {
          if (e.key === 'Enter' || e.key === ' ') {
            e.preventDefault();
            this.OpenRun(run);
          }
        });
      } else {
        li.setAttribute('aria-disabled', 'true');
      }
      return li;
    });
    this.list.replaceChildren(...items);
  }

  private OpenRun(run: number): void {
    const fragment = this.map.recipeOf(run);
    this.dialog.close();
    this.openLink(fragment);
  }

  private Save(): void {
    Download(this.map.summaryBytes(), 'mapa.csv', 'text/csv');
  }
}
