// The learning curve of the network view: hit rate, direction and error against the examples
// learned, for the current run and faintly for the runs before it, with the exact figures of the
// point under the pointer, the snapshot shown marked, and a click that shows a point's network.
import uPlot from 'uplot';

import { Css, Element, SetText, TextScale } from './dom';
import { Curve, CurveSeries, PageRun } from './module';

// The plot's height when the stylesheet gives none; the legend goes below it.
const kPlotHeight = 250;

export class LearningCurve {
  private readonly box = Element<HTMLDivElement>('ChartUceni');
  private readonly card = Element<HTMLDivElement>('CardBod');
  private readonly scoreLine = Element<HTMLParagraphElement>('LabelSkore');
  private chart: uPlot | null = null;
  private layout = '';
  // The curve as run/ last drew it, and the earlier runs hidden by their legend entries, by
  // their numbers in the session.
  private curve: Curve | null = null;
  private readonly hidden = new Set<number>();
  // The chart's ranges read the curve's axes on every redraw, since a range function overrides
  // the bounds that setScale hands it.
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

  // The current run's points by their examples, as the session has them now.
  Examples(): number[] {
    return Array.from(this.run.curve([...this.hidden]).points);
  }

  // Draws the run's histories as the session has them now.
  Show(): void {
    const curve = this.run.curve([...this.hidden]);
    this.curve = curve;
    SetText(this.scoreLine, curve.scoreLine);
    // One examples axis for all: every count any series has, each series null where it has none.
    const all = new Set<number>();
    for (const s of curve.series) for (const x of s.x) all.add(x);
    const xs = [...all].sort((a, b) => a - b);
    const where = new Map(xs.map((x, i) => [x, i]));
    const data: (number | null)[][] = [xs];
    for (const s of curve.series) {
      const ys: (number | null)[] = new Array(xs.length).fill(null);
      s.x.forEach((x, k) => (ys[where.get(x) ?? 0] = s.y[k]));
      data.push(ys);
    }
    this.top = curve.examplesTop;
    this.errorTop = curve.errorTop;
    const layout = `${TextScale()}|${curve.series.map((s) => `${s.line}${s.name}${s.markSize}`).join('|')}`;
    if (!this.chart || layout !== this.layout) {
      this.chart?.destroy();
      this.layout = layout;
      this.chart = this.Make(curve, data);
    } else {
      this.chart.batch(() => {
        this.chart!.setData(data as uPlot.AlignedData, false);
        this.chart!.setScale('x', { min: 0, max: this.top });
        this.chart!.setScale('err', { min: 0, max: this.errorTop });
      });
    }
  }

  private Make(curve: Curve, data: (number | null)[][]): uPlot {
    const paint = (s: CurveSeries): uPlot.Series => {
      const stroke = Css(s.rgb, s.alpha);
      const scale = s.errorAxis ? 'err' : '%';
      if (s.line === 'ruleChanges' || s.line === 'shown') {
        const ring = s.mark === 'ring';
        return {
          label: s.name,
          stroke,
          scale,
          paths: () => null,
          points: ring
            ? { show: true, size: s.markSize, width: s.width, stroke, fill: 'rgba(255,255,255,0)' }
            : { show: true, size: s.markSize, stroke, fill: stroke },
        };
      }
      return {
        label: s.name,
        stroke,
        width: s.width,
        dash: s.dash.length > 0 ? Array.from(s.dash) : undefined,
        scale,
        spanGaps: true,
        show: !s.hidden,
        points: { show: s.markSize > 0, size: s.markSize, stroke, fill: stroke },
      };
    };
    const made: uPlot.Series[] = [{ label: this.run.viewTexts().examplesAxis }, ...curve.series.map(paint)];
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
          '%': { range: [curve.percentBottom, curve.percentTop] },
          err: { range: () => [0, this.errorTop] },
        },
        axes: [
          {
            label: this.run.viewTexts().examplesAxis,
            splits: () => Array.from(this.curve?.examplesTicks ?? []),
            values: () => this.curve?.examplesLabels ?? [],
            font,
            labelFont,
            size,
            labelSize,
          },
          {
            scale: '%',
            label: this.run.viewTexts().percentAxis,
            splits: () => Array.from(curve.percentTicks),
            values: (_u, v) => v.map((x) => x.toFixed(0)),
            font,
            labelFont,
            size,
            labelSize,
          },
          {
            scale: 'err',
            side: 1,
            label: this.run.viewTexts().errorAxis,
            grid: { show: false },
            splits: () => Array.from(this.curve?.errorTicks ?? []),
            values: (_u, v) => v.map((x) => x.toFixed(3).replace('.', this.run.viewTexts().decimalMark)),
            font,
            labelFont,
            size,
            labelSize,
          },
        ],
        cursor: { drag: { x: false, y: false }, points: { show: false } },
        legend: { live: false },
        hooks: {
          setCursor: [(u) => this.ShowCard(u)],
          // An earlier run hidden or shown by its entry: its points and mark follow.
          setSeries: [
            (u, i) => {
              const s = i !== null ? curve.series[i - 1] : undefined;
              if (!s || s.line !== 'earlier') return;
              if (u.series[i!].show) this.hidden.delete(s.number);
              else this.hidden.add(s.number);
              queueMicrotask(() => this.Show());
            },
          ],
        },
      },
      data as uPlot.AlignedData,
      this.box,
    );
    // A series without a name (the marks of the snapshot shown) has no entry in the legend; the
    // first row is the examples axis, which uPlot keeps out of it.
    const rows = chart.root.querySelectorAll<HTMLElement>('.u-legend .u-series');
    const unnamed = (i: number) => curve.series[i - (rows.length - curve.series.length)]?.name === '';
    rows.forEach((row, i) => {
      if (unnamed(i)) row.style.setProperty('display', 'none');
    });
    // Each entry toggles its curve by keyboard as by a click.
    const hint = this.run.keyHints().legend;
    rows.forEach((row, i) => {
      const cell = row.querySelector<HTMLElement>('th');
      if (!cell || unnamed(i)) return;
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
      const pick = this.Pick(chart);
      if (pick?.clickable) this.onClicked(pick.run, pick.id);
    });
    chart.over.addEventListener('pointerleave', () => (this.card.hidden = true));
    return chart;
  }

  // The point under the pointer, as run/ finds it on the plot.
  private Pick(u: uPlot) {
    const left = u.cursor.left ?? -1;
    const top = u.cursor.top ?? -1;
    if (left < 0) return null;
    return this.run.pickCurve(u.over.clientWidth, u.over.clientHeight, left, top);
  }

  private ShowCard(u: uPlot): void {
    const pick = this.Pick(u);
    if (!pick) {
      this.card.hidden = true;
      return;
    }
    SetText(this.card, pick.card);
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
