// The learning curve of the network view: hit rate, direction and error against the examples
// learned, for the current run and faintly for the runs before it, with the exact figures of the
// point under the pointer, the snapshot shown marked, and a click that shows a point's network.
import uPlot from 'uplot';

import { Element, SetText, TextScale } from './dom';
import { CurveRun, PageRun } from './module';

const kHitColour = '#0072b2';
const kDirectionColour = '#009e73';
const kErrorColour = '#d55e00';
const kAbandonedColour = 'rgba(0, 114, 178, 0.38)';
const kRuleColour = '#603090';
const kShownColour = '#ff00ff';
const kEarlierColours = ['#707070', '#999999', '#bbbbbb'];
const kEarlierDashes = [[6, 4], [2, 3], [6, 3, 2, 3]];
// How near the pointer must come to a point along the examples axis for a click to take it.
const kClickReach = 48;
// The plot's height when the stylesheet gives none; the legend goes below it.
const kPlotHeight = 250;

// One point drawn: its run (0 the current one) and snapshot.
interface Taken {
  Run: number;
  Id: number;
}

// The smallest of 1, 2, 2.5 and 5 times a power of ten that is at least `value`.
function NiceCeiling(value: number): number {
  if (!(value > 0) || !Number.isFinite(value)) return 1;
  const power = 10 ** Math.floor(Math.log10(value));
  for (const m of [1, 2, 2.5, 5, 10]) if (m * power >= value * (1 - 1e-12)) return m * power;
  return 10 * power;
}

export class LearningCurve {
  private readonly box = Element<HTMLDivElement>('ChartUceni');
  private readonly card = Element<HTMLDivElement>('CardBod');
  private readonly scoreLine = Element<HTMLParagraphElement>('LabelSkore');
  private chart: uPlot | null = null;
  private layout = '';
  // For each series after the examples, which point stands for which snapshot.
  private taken: (Taken | null)[][] = [];
  private xs: number[] = [];
  private earlierLabels: string[] = [];
  // The scales' tops as the last Show worked them out; the chart's ranges read them on every
  // redraw, since a range function overrides the bounds that setScale hands it.
  private top = 100;
  private errorTop = 0.05;

  constructor(
    private readonly run: PageRun,
    private readonly onClicked: (run: number, id: number) => void,
  ) {
    new ResizeObserver(() => this.Fit()).observe(this.box);
    // The plot's height follows the screen's, which the box's width need not.
    addEventListener('resize', () => this.Fit());
  }

  // Draws the run's histories as the session has them now.
  Show(): void {
    SetText(this.scoreLine, this.run.shownScoreLine());
    const curve = this.run.curve();
    const texts = this.run.viewTexts();
    this.earlierLabels = curve.earlier.map((r) => r.label ?? '');
    const series: { name: string; run: number; data: CurveRun; values: 'hits' | 'directions' | 'errors'; kind: string }[] = [];
    curve.earlier.forEach((r, i) => series.push({ name: r.label ?? '', run: i + 1, data: r, values: 'hits', kind: `earlier${i}` }));
    series.push({ name: texts.abandonedSeries, run: 0, data: curve.abandoned, values: 'hits', kind: 'abandoned' });
    series.push({ name: curve.currentLabel, run: 0, data: curve.current, values: 'hits', kind: 'hits' });
    series.push({ name: texts.directionSeries, run: 0, data: curve.current, values: 'directions', kind: 'directions' });
    series.push({ name: texts.errorAxis, run: 0, data: curve.current, values: 'errors', kind: 'errors' });

    // One examples axis for all: every count any series has, each series null where it has none.
    const all = new Set<number>();
    for (const s of series) for (const x of s.data.examples) all.add(x);
    for (const x of curve.ruleChanges) all.add(x);
    this.xs = [...all].sort((a, b) => a - b);
    const where = new Map(this.xs.map((x, i) => [x, i]));
    const data: (number | null)[][] = [this.xs];
    this.taken = [];
    let most = 0;
    let worst = 0;
    for (const s of series) {
      const ys: (number | null)[] = new Array(this.xs.length).fill(null);
      const taken: (Taken | null)[] = new Array(this.xs.length).fill(null);
      const values = s.data[s.values];
      s.data.examples.forEach((x, k) => {
        const i = where.get(x) ?? 0;
        const y = values[k];
        ys[i] = Number.isNaN(y) ? null : y;
        taken[i] = { Run: s.run, Id: s.data.ids[k] };
        most = Math.max(most, x);
        if (s.kind === 'errors' && Number.isFinite(y)) worst = Math.max(worst, y);
      });
      data.push(ys);
      this.taken.push(taken);
    }
    const rules: (number | null)[] = new Array(this.xs.length).fill(null);
    for (const x of curve.ruleChanges) rules[where.get(x) ?? 0] = 0;
    data.push(rules);
    this.taken.push(new Array(this.xs.length).fill(null));
    // The snapshot shown, marked on its hit rate.
    const shown: (number | null)[] = new Array(this.xs.length).fill(null);
    if (curve.shownId !== undefined) {
      series.forEach((s, n) => {
        if (s.values !== 'hits' || s.run !== curve.shownRun) return;
        this.taken[n].forEach((t, i) => {
          if (t && t.Id === curve.shownId) shown[i] = data[n + 1][i];
        });
      });
    }
    data.push(shown);
    this.taken.push(new Array(this.xs.length).fill(null));

    const layout = `${TextScale()}|${series.map((s) => s.kind + s.name).join('|')}`;
    this.top = this.run.examplesAxisTop(most);
    this.errorTop = NiceCeiling(Math.max(worst * 1.1, 0.05));
    if (!this.chart || layout !== this.layout) {
      this.chart?.destroy();
      this.layout = layout;
      this.chart = this.Make(series, data);
    } else {
      this.chart.batch(() => {
        this.chart!.setData(data as uPlot.AlignedData, false);
        this.chart!.setScale('x', { min: 0, max: this.top });
        this.chart!.setScale('err', { min: 0, max: this.errorTop });
      });
    }
  }

  private Make(
    series: { name: string; kind: string }[],
    data: (number | null)[][],
  ): uPlot {
    const many = this.xs.length > 60;
    const line = (name: string, stroke: string, scale: string, dash?: number[], width = 2): uPlot.Series => ({
      label: name,
      stroke,
      width,
      dash,
      scale,
      spanGaps: true,
      points: { show: !many, size: 5, stroke, fill: stroke },
    });
    const made: uPlot.Series[] = [{ label: this.run.viewTexts().examplesAxis }];
    for (const s of series) {
      if (s.kind.startsWith('earlier')) {
        const i = Number(s.kind.slice(7));
        made.push({ ...line(s.name, kEarlierColours[i], '%', kEarlierDashes[i], 1.5), points: { show: true, size: 4 } });
      } else if (s.kind === 'abandoned') {
        made.push(line(s.name, kAbandonedColour, '%', [2, 3]));
      } else if (s.kind === 'hits') {
        made.push(line(s.name, kHitColour, '%'));
      } else if (s.kind === 'directions') {
        made.push(line(s.name, kDirectionColour, '%'));
      } else {
        made.push(line(s.name, kErrorColour, 'err', [6, 4]));
      }
    }
    made.push({
      label: this.run.viewTexts().ruleChangeSeries,
      stroke: kRuleColour,
      scale: '%',
      paths: () => null,
      points: { show: true, size: 9, stroke: kRuleColour, fill: kRuleColour },
    });
    made.push({
      label: this.run.viewTexts().shownState,
      stroke: kShownColour,
      scale: '%',
      paths: () => null,
      points: { show: true, size: 14, width: 2.5, stroke: kShownColour, fill: 'rgba(255,255,255,0)' },
    });
    const grouped = (values: number[]) => values.map((v) => this.run.grouped(Math.round(v)));
    const k = TextScale();
    const font = `${11 * k}px "Liberation Sans", Arial, sans-serif`;
    const labelFont = `${12 * k}px "Liberation Sans", Arial, sans-serif`;
    // Room for the values and the name of each axis, as uPlot gives it at 11 px, grown with the text.
    const size = Math.round(50 * k);
    const labelSize = Math.round(30 * k);
    const chart = new uPlot(
      {
        width: Math.max(this.box.clientWidth, 200),
        height: this.PlotHeight(),
        series: made,
        scales: {
          x: { time: false, range: () => [0, this.top] },
          '%': { range: [0, 100] },
          err: { range: () => [0, this.errorTop] },
        },
        axes: [
          { label: this.run.viewTexts().examplesAxis, values: (_u, v) => grouped(v), font, labelFont, size, labelSize },
          { scale: '%', label: this.run.viewTexts().percentAxis, values: (_u, v) => v.map((x) => x.toFixed(0)), font, labelFont, size, labelSize },
          { scale: 'err', side: 1, label: this.run.viewTexts().errorAxis, grid: { show: false }, values: (_u, v) => v.map((x) => x.toFixed(3).replace('.', this.run.viewTexts().decimalMark)), font, labelFont, size, labelSize },
        ],
        cursor: { drag: { x: false, y: false }, points: { show: false } },
        legend: { live: false },
        hooks: { setCursor: [(u) => this.ShowCard(u)] },
      },
      data as uPlot.AlignedData,
      this.box,
    );
    // The marks of the snapshot shown need no entry in the legend.
    const rows = chart.root.querySelectorAll<HTMLElement>('.u-legend .u-series');
    rows[rows.length - 1]?.style.setProperty('display', 'none');
    // Each entry toggles its curve by keyboard as by a click.
    const hint = this.run.keyHints().legend;
    rows.forEach((row, i) => {
      const cell = row.querySelector<HTMLElement>('th');
      if (!cell || i === rows.length - 1) return;
      cell.tabIndex = 0;
      cell.setAttribute('role', 'button');
      cell.setAttribute('aria-description', hint);
      if (!cell.title) cell.title = hint;
      const pressed = () => cell.setAttribute('aria-pressed', row.classList.contains('u-off') ? 'false' : 'true');
      pressed();
      cell.addEventListener('click', () => requestAnimationFrame(pressed));
      cell.addEventListener('keydown', (e) => {
        if (e.key !== 'Enter' && e.key !== ' ') return;
        e.preventDefault();
        e.stopPropagation();
        cell.click();
        pressed();
      });
    });
    chart.over.addEventListener('click', () => {
      const t = this.Nearest(chart, true);
      if (t) this.onClicked(t.Run, t.Id);
    });
    chart.over.addEventListener('pointerleave', () => (this.card.hidden = true));
    return chart;
  }

  // The point nearest to the pointer: along the examples axis first, then on the plot.
  private Nearest(u: uPlot, click: boolean): Taken | null {
    const left = u.cursor.left ?? -1;
    const top = u.cursor.top ?? -1;
    if (left < 0 || this.xs.length === 0) return null;
    let best: Taken | null = null;
    let bestDistance = Infinity;
    this.taken.forEach((taken, n) => {
      const s = u.series[n + 1];
      if (!s.show || !s.scale) return;
      taken.forEach((t, i) => {
        const y = (u.data[n + 1] as (number | null)[])[i];
        if (!t || y === null || y === undefined) return;
        const px = u.valToPos(this.xs[i], 'x');
        const py = u.valToPos(y, s.scale!);
        const distance = Math.abs(px - left) * 1e3 + Math.abs(py - top);
        if (distance < bestDistance) {
          bestDistance = distance;
          best = t;
        }
      });
    });
    if (click && bestDistance / 1e3 > kClickReach) return null;
    return best;
  }

  private ShowCard(u: uPlot): void {
    const t = this.Nearest(u, false);
    if (!t) {
      this.card.hidden = true;
      return;
    }
    const text = this.run.pointCard(t.Run, t.Id);
    if (!text) {
      this.card.hidden = true;
      return;
    }
    SetText(this.card, this.run.curvePointCard(text, t.Run > 0 ? (this.earlierLabels[t.Run - 1] ?? '') : ''));
    this.card.hidden = false;
    const over = u.over.getBoundingClientRect();
    let x = over.left + (u.cursor.left ?? 0) + 14;
    let y = over.top + (u.cursor.top ?? 0) + 14;
    if (x + this.card.offsetWidth > innerWidth - 4) x -= this.card.offsetWidth + 28;
    if (y + this.card.offsetHeight > innerHeight - 4) y -= this.card.offsetHeight + 28;
    this.card.style.transform = `translate(${Math.max(0, x)}px, ${Math.max(0, y)}px)`;
  }

  private Fit(): void {
    if (!this.chart) return;
    const width = Math.max(this.box.clientWidth, 200);
    const height = this.PlotHeight();
    if (Math.abs(width - this.chart.width) < 2 && Math.abs(height - this.chart.height) < 2) return;
    this.chart.setSize({ width, height });
  }

  // The box's least height, which the stylesheet makes a share of the screen's.
  private PlotHeight(): number {
    const least = parseFloat(getComputedStyle(this.box).minHeight);
    return least > 0 ? Math.round(least) : kPlotHeight;
  }
}
