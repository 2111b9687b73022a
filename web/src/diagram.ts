// The network diagram of the network view: layers as columns of neurons filled by their output,
// connections coloured by the sign of their weight, the card of what the pointer rests on, and a
// selected connection or neuron whose weight is typed into a card beside it or turned with the
// wheel. Drawn as the window's diagram is drawn; the session gives the numbers and takes the edits.
import { Element, SetText, TextScale } from './dom';
import { PageRun } from './module';

const kMaxColumns = 24;
const kMaxNeurons = 64;
const kMaxConnections = 1000;
const kLevels = 8;
const kSparseConnections = 80;
const kFadedAlpha = 22 / 255;
const kMaxNeuronSpacing = 54;
const kMinNeuronSpacing = 5;
const kConnectionReach = 4;
const kPositive = '#0072b2';
const kNegative = '#d55e00';
const kInk = '#202020';
const kMutedInk = '#606060';
const kOutline = '#303030';
const kSelected = '#d000d0';
// What a step of "Krok za krokem" marks (bluish green), as the window's.
const kMarked = '#009e73';

// A colour 0xRRGGBB as the canvas takes it.
function Css(rgb: number): string {
  return `rgb(${(rgb >> 16) & 0xff}, ${(rgb >> 8) & 0xff}, ${rgb & 0xff})`;
}

// The side of a neuron's map beside it: within its own row, short of the next column's neurons.
function MapSide(spacing: number, step: number): number {
  return Math.min(spacing * 0.92, step * 0.3, 44);
}

// A neuron (Input -1) or the connection into neuron `Neuron` of layer `Layer` from neuron `Input`
// of the layer before.
export interface Item {
  Layer: number;
  Neuron: number;
  Input: number;
  Connection: boolean;
}

interface Column {
  Layer: number;
  Shown: number;
  X: number;
  Top: number;
  Spacing: number;
}

interface Drawn {
  FromX: number;
  FromY: number;
  ToX: number;
  ToY: number;
  Item: Item;
  Weight: number;
}

function Same(a: Item | null, b: Item | null): boolean {
  if (!a || !b) return a === b;
  return a.Layer === b.Layer && a.Neuron === b.Neuron && a.Input === b.Input && a.Connection === b.Connection;
}

export class Diagram {
  private readonly box = Element<HTMLDivElement>('ViewSit');
  private readonly canvas = Element<HTMLCanvasElement>('DiagramCanvas');
  private readonly hoverCard = Element<HTMLDivElement>('CardHover');
  private readonly weightCard = Element<HTMLDivElement>('CardVaha');
  private readonly weightLabel = Element<HTMLLabelElement>('LabelVaha');
  private readonly weightBox = Element<HTMLInputElement>('EditVaha');
  private readonly legend = Element<HTMLParagraphElement>('LegendSit');
  private readonly heard = Element<HTMLSpanElement>('DiagramKlavesnice');
  private shape: Int32Array = new Int32Array(0);
  private weights: Float64Array = new Float64Array(0);
  private outputs: Float64Array = new Float64Array(0);
  // Where each neuron's weights start in `weights`, and each layer's first neuron in `outputs`.
  private rowStart: number[][] = [];
  private layerStart: number[] = [];
  private columns: Column[] = [];
  private gapAfter = -1;
  private neuronsHidden = false;
  private capped = false;
  private radius = 14;
  private drawn: Drawn[] = [];
  private total = 0;
  private inputNames: string[] = [];
  private readonly outputNames: string[];
  private hover: Item | null = null;
  private focus: Item | null = null;
  private selected: Item | null = null;
  // What a step of "Krok za krokem" marks, in its own colour.
  private marked: Item[] = [];
  // The item the arrow keys came to; Enter selects it.
  private cursor: Item | null = null;
  private pointer = { x: 0, y: 0 };
  private lines: HTMLCanvasElement = document.createElement('canvas');
  private linesKey = '';
  private pending = false;
  private typed = false;
  private version = -1;
  // Whether each neuron's map is drawn beside it, the maps' version the pictures were made from,
  // and the pictures made (by "layer,neuron").
  private mapsOn = false;
  private mapsVersion = -1;
  private mapPictures = new Map<string, HTMLCanvasElement>();
  private mapSide = 0;
  // Hears every change of the selection.
  onSelected: (item: Item | null) => void = () => {};
  // Brings the session's maps up to date and gives their version, -1 for none.
  mapsOf: () => number = () => this.run.maps();

  // `onTyped` hears Enter in the weight card, `onStep` a wheel turn over the selected item.
  constructor(
    private readonly run: PageRun,
    private readonly onTyped: (item: Item, text: string) => void,
    private readonly onStep: (item: Item, step: number) => void,
  ) {
    this.outputNames = run.outputNames();
    this.canvas.addEventListener('pointermove', (e) => this.Hover(e));
    this.canvas.addEventListener('pointerleave', () => {
      this.hover = null;
      this.hoverCard.hidden = true;
      this.Refresh();
    });
    this.canvas.addEventListener('pointerdown', (e) => {
      const item = this.ItemAt(e.offsetX, e.offsetY);
      if (!item || Same(item, this.selected) || (!item.Connection && Same(item, this.focus))) {
        this.Select(null);
      } else {
        this.Select(item);
      }
    });
    this.canvas.addEventListener(
      'wheel',
      (e) => {
        const item = this.ItemAt(e.offsetX, e.offsetY);
        const turn = e.deltaY !== 0 ? e.deltaY : e.deltaX;
        if (!this.selected || this.selected.Layer < 1 || !Same(item, this.selected) || turn === 0) return;
        e.preventDefault();
        this.onStep(this.selected, (e.shiftKey ? 0.01 : 0.1) * -Math.sign(turn));
      },
      { passive: false },
    );
    this.box.addEventListener('keydown', (e) => this.Key(e));
    this.box.addEventListener('blur', () => {
      if (!this.cursor) return;
      this.cursor = null;
      this.hover = null;
      this.hoverCard.hidden = true;
      this.Refresh();
    });
    this.box.setAttribute('aria-description', run.keyHints().diagram);
    this.weightBox.addEventListener('input', () => (this.typed = true));
    this.weightBox.addEventListener('keydown', (e) => {
      if (e.key === 'Enter' && this.selected) {
        e.preventDefault();
        this.onTyped(this.selected, this.weightBox.value);
      } else if (e.key === 'Escape' && !this.typed) {
        // Back to the diagram, on the item the card was for.
        this.cursor = this.selected;
        this.Select(null);
        this.box.focus();
      }
    });
    new ResizeObserver(() => this.Refresh()).observe(this.box);
  }

  // Arrows move the keyboard's item through the diagram (the rule is the run's), Enter opens the
  // card of its weight.
  private Key(e: KeyboardEvent): void {
    if (e.target !== this.box) return;
    const keys: Record<string, string> = { ArrowLeft: 'left', ArrowRight: 'right', ArrowUp: 'up', ArrowDown: 'down' };
    const key = keys[e.key];
    if (key) {
      // The arrows are the diagram's here, not the history's.
      e.preventDefault();
      e.stopPropagation();
      const from = this.cursor ?? this.selected;
      const next = from
        ? this.run.nextItem(from.Layer, from.Neuron, from.Connection ? from.Input : -1, key)
        : this.run.nextItem(-1, 0, -1, key);
      if (!next) return;
      this.cursor = { Layer: next.layer, Neuron: next.neuron, Input: next.input, Connection: next.input >= 0 };
      this.hover = this.cursor;
      this.pointer = this.PlaceOf(this.cursor);
      this.Refresh();
      // A screen reader hears where the keys came to, as the card shows it.
      SetText(this.heard, this.CardLines(this.cursor).slice(0, 2).join(', '));
      return;
    }
    if (e.key === 'Enter' && this.cursor) {
      e.preventDefault();
      e.stopPropagation();
      this.Select(this.cursor);
      if (!this.weightCard.hidden) {
        this.weightBox.focus();
        this.weightBox.select();
      }
    }
  }

  // Where the card of `item` is shown from: beside its neuron, or the middle of its connection.
  private PlaceOf(item: Item): { x: number; y: number } {
    const to = this.Centre(item.Layer, item.Neuron);
    const from = item.Connection ? this.Centre(item.Layer - 1, item.Input) : null;
    if (to && from) return { x: (to.x + from.x) / 2, y: (to.y + from.y) / 2 };
    return to ?? { x: this.box.clientWidth / 2, y: this.box.clientHeight / 2 };
  }

  // True while the weight box holds a text typed and not yet confirmed.
  Typing(): boolean {
    return this.typed;
  }

  // The names beside the input neurons, as the topology box now feeds them.
  SetInputNames(): void {
    const names = this.run.inputNames();
    if (names.join() !== this.inputNames.join()) {
      this.inputNames = names;
      this.linesKey = '';
      this.Refresh();
    }
  }

  // Draws the network as it is now, at the next frame.
  Refresh(): void {
    if (this.pending) return;
    this.pending = true;
    requestAnimationFrame(() => {
      this.pending = false;
      this.Paint();
    });
  }

  // A new network: the selection goes.
  Replaced(): void {
    this.Select(null);
    this.cursor = null;
    this.hover = null;
    this.hoverCard.hidden = true;
    this.Refresh();
  }

  Select(item: Item | null): void {
    this.selected = item;
    if (!item || !item.Connection) this.focus = item;
    this.Read();
    const editable = !!item && this.Valid(item) && item.Layer > 0;
    if (editable && item) {
      const name = item.Connection
        ? this.run.weightBoxLabel(item.Layer - 1, item.Input, item.Layer, item.Neuron)
        : this.run.biasBoxLabel(item.Layer, item.Neuron);
      this.weightLabel.textContent = name;
      this.weightBox.setAttribute('aria-label', name.slice(0, -1));
      this.weightBox.value = this.run.formatReal(this.run.weightAt(item.Layer, item.Neuron, item.Connection ? item.Input : -1));
      this.typed = false;
    }
    this.weightCard.hidden = !editable;
    this.linesKey = '';
    this.Refresh();
    this.onSelected(item);
  }

  // The item selected, or none.
  Selected(): Item | null {
    return this.selected && this.Valid(this.selected) ? this.selected : null;
  }

  // Draws each neuron's map beside it from now on, or none.
  SetMaps(on: boolean): void {
    this.mapsOn = on;
    this.mapsVersion = -1;
    this.mapPictures.clear();
    this.Refresh();
  }

  // Marks the neurons and connections of a step of "Krok za krokem"; none for an empty list.
  SetMarked(items: Item[]): void {
    this.marked = items;
    this.Refresh();
  }

  // The weight of the selected item as the session has it now, unless the user is typing one.
  ShowWeight(): void {
    const item = this.selected;
    if (!item || this.weightCard.hidden) return;
    if (document.activeElement === this.weightBox && this.typed) return;
    const text = this.run.formatReal(this.run.weightAt(item.Layer, item.Neuron, item.Connection ? item.Input : -1));
    if (this.weightBox.value !== text) this.weightBox.value = text;
  }

  // The weight typed was taken: the box shows it selected, ready for the next value.
  WeightTaken(): void {
    this.typed = false;
    this.ShowWeight();
    this.weightBox.select();
  }

  // The weight typed was refused: the box shows the weight as it is, in focus for another try.
  WeightRefused(): void {
    this.typed = false;
    this.ShowWeight();
    this.weightBox.focus();
    this.weightBox.select();
  }

  private Read(): void {
    this.shape = this.run.shownShape();
    this.weights = this.run.shownWeights();
    this.outputs = this.run.shownOutputs();
    this.rowStart = [];
    this.layerStart = [];
    let w = 0;
    let o = 0;
    for (let l = 0; l < this.shape.length; ++l) {
      this.layerStart.push(o);
      o += Math.max(this.shape[l], 0);
      const rows: number[] = [];
      const inputs = l === 0 ? 1 : Math.max(this.shape[l - 1], 0);
      for (let n = 0; n < Math.max(this.shape[l], 0); ++n) {
        rows.push(w);
        if (l > 0) w += inputs + 1;
      }
      this.rowStart.push(rows);
    }
  }

  private Weight(layer: number, neuron: number, input: number): number {
    const inputs = Math.max(this.shape[layer - 1], 0);
    return this.weights[this.rowStart[layer][neuron] + (input < 0 ? inputs : input)];
  }

  private Output(layer: number, neuron: number): number {
    return this.outputs[this.layerStart[layer] + neuron];
  }

  private Valid(item: Item): boolean {
    const s = this.shape;
    if (item.Layer < 0 || item.Layer >= s.length) return false;
    if (item.Neuron < 0 || item.Neuron >= s[item.Layer]) return false;
    if (!item.Connection) return true;
    return item.Layer >= 1 && item.Input >= 0 && item.Input < s[item.Layer - 1];
  }

  private LayOut(left: number, top: number, width: number, height: number): void {
    this.columns = [];
    this.gapAfter = -1;
    this.neuronsHidden = false;
    const layers = this.shape.length;
    if (layers <= 0) return;
    const shown: number[] = [];
    if (layers <= kMaxColumns) {
      for (let l = 0; l < layers; ++l) shown.push(l);
    } else {
      for (let l = 0; l < kMaxColumns / 2; ++l) shown.push(l);
      for (let l = layers - kMaxColumns / 2; l < layers; ++l) shown.push(l);
      this.gapAfter = kMaxColumns / 2 - 1;
      this.neuronsHidden = true;
    }
    const places = shown.length + (this.gapAfter >= 0 ? 1 : 0);
    const step = places > 1 ? width / (places - 1) : 0;
    const fitting = Math.max(1, Math.floor(height / kMinNeuronSpacing));
    let slot = 0;
    shown.forEach((layer, i) => {
      const count = this.shape[layer];
      const columnShown = Math.min(Math.max(count, 0), Math.min(kMaxNeurons, fitting));
      const spacing = columnShown > 0 ? Math.min(height / columnShown, kMaxNeuronSpacing) : 0;
      this.columns.push({
        Layer: layer,
        Shown: columnShown,
        X: places > 1 ? left + slot * step : left + width / 2,
        Spacing: spacing,
        Top: top + height / 2 - (columnShown * spacing) / 2,
      });
      if (columnShown < count) this.neuronsHidden = true;
      slot += 1;
      if (i === this.gapAfter) slot += 1;
    });
    this.radius = places > 1 ? step * 0.16 : 14;
  }

  private Radius(column: Column): number {
    return Math.min(Math.max(Math.min(column.Spacing * 0.36, this.radius), 2), 13);
  }

  private Centre(layer: number, neuron: number): { x: number; y: number } | null {
    const column = this.columns.find((c) => c.Layer === layer);
    if (!column || neuron < 0 || neuron >= column.Shown) return null;
    return { x: column.X, y: column.Top + (neuron + 0.5) * column.Spacing };
  }

  private ChooseConnections(): void {
    const candidates: { key: number; d: Drawn }[] = [];
    const focused = this.focus && this.Valid(this.focus) ? this.focus : null;
    for (let c = 1; c < this.columns.length; ++c) {
      const from = this.columns[c - 1];
      const to = this.columns[c];
      if (to.Layer !== from.Layer + 1) continue;
      for (let j = 0; j < to.Shown; ++j) {
        const endY = to.Top + (j + 0.5) * to.Spacing;
        for (let k = 0; k < from.Shown; ++k) {
          const w = this.Weight(to.Layer, j, k);
          const mine =
            !!focused &&
            ((to.Layer === focused.Layer && j === focused.Neuron) || (from.Layer === focused.Layer && k === focused.Neuron));
          const magnitude = Math.abs(w);
          candidates.push({
            key: mine ? Infinity : Number.isNaN(magnitude) ? 0 : magnitude,
            d: {
              FromX: from.X,
              FromY: from.Top + (k + 0.5) * from.Spacing,
              ToX: to.X,
              ToY: endY,
              Item: { Layer: to.Layer, Neuron: j, Input: k, Connection: true },
              Weight: w,
            },
          });
        }
      }
    }
    this.capped = candidates.length > kMaxConnections;
    if (this.capped) {
      candidates.sort((a, b) => b.key - a.key);
      candidates.length = kMaxConnections;
    }
    this.drawn = candidates.map((c) => c.d);
    this.total = 0;
    for (let l = 1; l < this.shape.length; ++l) this.total += Math.max(this.shape[l], 0) * Math.max(this.shape[l - 1], 0);
  }

  private ConnectionsCaption(): string {
    return this.run.connectionsCaption(this.drawn.length, this.total, this.neuronsHidden, this.capped);
  }

  private PaintLines(width: number, height: number, scale: number): void {
    const key = `${width}x${height}@${scale}|${this.run.networkVersion()}|${this.focus ? `${this.focus.Layer}-${this.focus.Neuron}` : ''}|${this.inputNames.join()}`;
    if (key === this.linesKey) return;
    this.linesKey = key;
    const c = this.lines;
    c.width = Math.round(width * scale);
    c.height = Math.round(height * scale);
    const g = c.getContext('2d');
    if (!g) return;
    g.setTransform(scale, 0, 0, scale, 0, 0);
    g.fillStyle = '#ffffff';
    g.fillRect(0, 0, width, height);
    const focused = this.focus && this.Valid(this.focus) ? this.focus : null;
    let largest = 0;
    for (const d of this.drawn) if (Number.isFinite(d.Weight)) largest = Math.max(largest, Math.abs(d.Weight));
    const density = Math.min(Math.max(Math.sqrt(kSparseConnections / Math.max(1, this.drawn.length)), 0.3), 1);
    const level = (m: number) => {
      if (Number.isNaN(m)) return 0;
      if (!(largest > 0) || !Number.isFinite(m)) return kLevels - 1;
      return Math.min(kLevels - 1, Math.floor(Math.sqrt(Math.min(m / largest, 1)) * kLevels));
    };
    const order: Drawn[][] = Array.from({ length: 2 * kLevels + 1 }, () => []);
    for (const d of this.drawn) {
      const mine =
        !!focused &&
        ((d.Item.Layer === focused.Layer && d.Item.Neuron === focused.Neuron) ||
          (d.Item.Layer === focused.Layer + 1 && d.Item.Input === focused.Neuron));
      order[focused && !mine ? 0 : 1 + level(Math.abs(d.Weight))].push(d);
    }
    g.lineCap = 'butt';
    order.forEach((slot, index) => {
      const faded = index === 0;
      const strength = faded ? 0 : (index - 1 + 0.5) / kLevels;
      g.globalAlpha = faded ? kFadedAlpha : ((70 + 185 * strength) / 255) * (0.4 + 0.6 * density);
      g.lineWidth = faded ? 0.8 : Math.max(0.4, ((focused ? 1.2 : 0.5) + 2.8 * strength) * density);
      for (const colour of [kPositive, kNegative]) {
        g.strokeStyle = colour;
        g.beginPath();
        for (const d of slot) {
          if ((d.Weight < 0 ? kNegative : kPositive) !== colour) continue;
          g.moveTo(d.FromX, d.FromY);
          g.lineTo(d.ToX, d.ToY);
        }
        g.stroke();
      }
    });
    g.globalAlpha = 1;
  }

  private Paint(): void {
    const width = this.box.clientWidth;
    const height = this.box.clientHeight;
    if (width <= 0 || height <= 0) return;
    const scale = devicePixelRatio || 1;
    if (this.canvas.width !== Math.round(width * scale) || this.canvas.height !== Math.round(height * scale)) {
      this.canvas.width = Math.round(width * scale);
      this.canvas.height = Math.round(height * scale);
      this.linesKey = '';
    }
    const g = this.canvas.getContext('2d');
    if (!g) return;
    if (this.run.networkVersion() !== this.version) {
      this.version = this.run.networkVersion();
      this.linesKey = '';
    }
    this.Read();
    g.setTransform(scale, 0, 0, scale, 0, 0);
    const k = TextScale();
    g.font = `${12 * k}px "Liberation Sans", Arial, sans-serif`;
    const line = Math.round(15 * k);
    if (this.shape.length === 0) {
      g.fillStyle = '#ffffff';
      g.fillRect(0, 0, width, height);
      g.fillStyle = kMutedInk;
      g.textAlign = 'center';
      g.textBaseline = 'middle';
      g.fillText(this.run.viewTexts().emptyNetwork, width / 2, height / 2);
      this.columns = [];
      this.drawn = [];
      SetText(this.legend, this.run.connectionsCaption(0, 0, false, false));
      return;
    }
    // The band below the neurons holds the weight's card.
    // With the maps on, the outputs' maps and names beside them keep within the canvas.
    const mapRoom = this.mapsOn ? Math.round(48 * k) : 0;
    this.LayOut(Math.round(64 * k), line + 14, width - Math.round(118 * k) - mapRoom, height - line - 14 - line - 34);
    this.ChooseConnections();
    this.PaintLines(width, height, scale);
    g.setTransform(1, 0, 0, 1, 0, 0);
    g.drawImage(this.lines, 0, 0);
    g.setTransform(scale, 0, 0, scale, 0, 0);
    if (this.marked.length > 0) {
      g.strokeStyle = kMarked;
      g.lineWidth = 2.5;
      g.lineCap = 'round';
      for (const d of this.drawn) {
        if (!this.marked.some((m) => Same(m, d.Item))) continue;
        g.beginPath();
        g.moveTo(d.FromX, d.FromY);
        g.lineTo(d.ToX, d.ToY);
        g.stroke();
      }
    }
    const selected = this.selected && this.Valid(this.selected) ? this.selected : null;
    if (selected?.Connection) {
      for (const d of this.drawn) {
        if (!Same(d.Item, selected)) continue;
        g.strokeStyle = kSelected;
        g.lineWidth = 3;
        g.lineCap = 'round';
        g.beginPath();
        g.moveTo(d.FromX, d.FromY);
        g.lineTo(d.ToX, d.ToY);
        g.stroke();
      }
    }
    const cursor = this.cursor && this.Valid(this.cursor) ? this.cursor : null;
    if (cursor?.Connection && !Same(cursor, selected)) {
      const from = this.Centre(cursor.Layer - 1, cursor.Input);
      const to = this.Centre(cursor.Layer, cursor.Neuron);
      if (from && to) {
        g.strokeStyle = kInk;
        g.lineWidth = 2;
        g.setLineDash([5, 3]);
        g.beginPath();
        g.moveTo(from.x, from.y);
        g.lineTo(to.x, to.y);
        g.stroke();
        g.setLineDash([]);
      }
    }
    this.PaintNeurons(g);
    this.PaintMaps(g);
    this.PaintLabels(g, width, line);
    SetText(this.legend, `${this.ConnectionsCaption()}${this.run.viewTexts().diagramLegend}`);
    this.PlaceWeightCard(width, height);
    this.ShowHoverCard(width, height);
  }

  private PaintNeurons(g: CanvasRenderingContext2D): void {
    const focused = this.focus && this.Valid(this.focus) ? this.focus : null;
    for (const column of this.columns) {
      const r = this.Radius(column);
      g.lineWidth = r > 4 ? 1 : 0.5;
      g.strokeStyle = kOutline;
      for (let j = 0; j < column.Shown; ++j) {
        g.beginPath();
        g.arc(column.X, column.Top + (j + 0.5) * column.Spacing, r, 0, 2 * Math.PI);
        g.fillStyle = Css(this.run.outputRgb(this.Output(column.Layer, j)));
        g.fill();
        g.stroke();
      }
      const ring = (item: Item | null, colour: string, width: number) => {
        if (!item || item.Connection || item.Layer !== column.Layer || item.Neuron >= column.Shown || !this.Valid(item)) return;
        const outer = r + width / 2 + 1;
        g.strokeStyle = colour;
        g.lineWidth = width;
        g.beginPath();
        g.arc(column.X, column.Top + (item.Neuron + 0.5) * column.Spacing, outer, 0, 2 * Math.PI);
        g.stroke();
      };
      if (focused) ring(focused, kInk, 2);
      for (const item of this.marked) ring(item, kMarked, 2.5);
      ring(this.selected, kSelected, 2.5);
      ring(this.hover, kMutedInk, 1);
    }
  }

  // Each neuron's map beside it, as the session computed the maps of the network shown; the
  // count drawn goes into the diagram's data-maps for the tests.
  private PaintMaps(g: CanvasRenderingContext2D): void {
    let drawn = 0;
    this.mapSide = 0;
    const version = this.mapsOn ? this.mapsOf() : -1;
    if (version !== this.mapsVersion) {
      this.mapsVersion = version;
      this.mapPictures.clear();
    }
    const size = version >= 0 ? this.run.mapSize() : 0;
    const step = this.columns.length > 1 ? this.columns[1].X - this.columns[0].X : 1e9;
    g.save();
    g.imageSmoothingEnabled = true;
    g.strokeStyle = kOutline;
    g.lineWidth = 0.5;
    for (const column of size > 0 ? this.columns : []) {
      if (column.Layer < 1) continue;
      const side = MapSide(column.Spacing, step);
      if (side < 4) continue;
      if (column.Layer === this.shape.length - 1) this.mapSide = side;
      const r = this.Radius(column);
      for (let j = 0; j < column.Shown; ++j) {
        const picture = this.MapPicture(column.Layer, j, size);
        if (!picture) continue;
        const x = column.X + r + 3;
        const y = column.Top + (j + 0.5) * column.Spacing - side / 2;
        g.drawImage(picture, x, y, side, side);
        g.strokeRect(x, y, side, side);
        ++drawn;
      }
    }
    g.restore();
    this.box.dataset.maps = String(drawn);
  }

  private MapPicture(layer: number, neuron: number, size: number): HTMLCanvasElement | null {
    const key = `${layer},${neuron}`;
    let picture = this.mapPictures.get(key);
    if (picture) return picture;
    const rgba = this.run.mapColours(layer, neuron, 255);
    if (rgba.length !== size * size * 4) return null;
    picture = document.createElement('canvas');
    picture.width = picture.height = size;
    picture.getContext('2d')?.putImageData(new ImageData(new Uint8ClampedArray(rgba), size, size), 0, 0);
    this.mapPictures.set(key, picture);
    return picture;
  }

  private PaintLabels(g: CanvasRenderingContext2D, width: number, line: number): void {
    const step = this.columns.length > 1 ? this.columns[1].X - this.columns[0].X : 1e9;
    g.fillStyle = kInk;
    g.textBaseline = 'middle';
    const last = this.shape.length - 1;
    for (const column of this.columns) {
      const count = this.shape[column.Layer];
      let caption = this.run.columnHeading(column.Layer, last + 1, count);
      if (g.measureText(caption).width + 6 > step) caption = this.run.grouped(count);
      g.textAlign = 'center';
      g.fillText(caption, column.X, 6 + line / 2);
      if (count > column.Shown) {
        g.fillText(`+${this.run.grouped(count - column.Shown)}`, column.X, column.Top + column.Shown * column.Spacing + 2 + line / 2);
      }
      const names = column.Layer === 0 ? this.inputNames : column.Layer === last ? this.outputNames : null;
      if (!names || column.Spacing < line) continue;
      const r = this.Radius(column);
      for (let j = 0; j < column.Shown && j < names.length; ++j) {
        const y = column.Top + (j + 0.5) * column.Spacing;
        g.textAlign = column.Layer === 0 ? 'right' : 'left';
        g.fillText(names[j], column.Layer === 0 ? column.X - r - 6 : column.X + r + 6 + this.mapSide, y);
      }
    }
    if (this.gapAfter >= 0) {
      const before = this.columns[this.gapAfter];
      const hidden = this.shape.length - this.columns.length;
      g.fillStyle = kMutedInk;
      g.textAlign = 'center';
      const y = before.Top + (before.Shown * before.Spacing) / 2;
      g.fillText('…', before.X + step, y - line / 2);
      g.fillText(`+${this.run.grouped(hidden)} vrstev`, before.X + step, y + line / 2);
    }
    void width;
  }

  private ItemAt(x: number, y: number): Item | null {
    for (const column of this.columns) {
      const r = this.Radius(column);
      if (Math.abs(x - column.X) > r + 3 || column.Shown <= 0) continue;
      const j = Math.floor((y - column.Top) / column.Spacing);
      if (j < 0 || j >= column.Shown) continue;
      if (Math.hypot(x - column.X, y - (column.Top + (j + 0.5) * column.Spacing)) <= r + 3) {
        return { Layer: column.Layer, Neuron: j, Input: -1, Connection: false };
      }
    }
    let nearest: Drawn | null = null;
    let best = kConnectionReach;
    for (const d of this.drawn) {
      const dx = d.ToX - d.FromX;
      const dy = d.ToY - d.FromY;
      const length2 = dx * dx + dy * dy;
      const t = length2 > 0 ? Math.min(Math.max(((x - d.FromX) * dx + (y - d.FromY) * dy) / length2, 0), 1) : 0;
      const distance = Math.hypot(x - (d.FromX + t * dx), y - (d.FromY + t * dy));
      if (distance <= best) {
        best = distance;
        nearest = d;
      }
    }
    return nearest ? nearest.Item : null;
  }

  private Hover(e: PointerEvent): void {
    this.pointer = { x: e.offsetX, y: e.offsetY };
    const item = this.ItemAt(e.offsetX, e.offsetY);
    if (!Same(item, this.hover)) {
      this.hover = item;
      this.Refresh();
    } else {
      this.ShowHoverCard(this.box.clientWidth, this.box.clientHeight);
    }
  }

  // The card's lines for `item` with the network's values now, as the window's.
  CardLines(item: Item | null): string[] {
    if (!item || !this.Valid(item)) return [];
    return this.run.cardLines(item.Layer, item.Neuron, item.Connection ? item.Input : -1);
  }

  private ShowHoverCard(width: number, height: number): void {
    // The selected item's own card stands beside it already.
    const item = this.hover && !(Same(this.hover, this.selected) && this.hover.Layer > 0) ? this.hover : null;
    const lines = this.CardLines(item);
    if (lines.length === 0) {
      this.hoverCard.hidden = true;
      return;
    }
    SetText(this.hoverCard, lines.join('\n'));
    this.hoverCard.hidden = false;
    const w = this.hoverCard.offsetWidth;
    const h = this.hoverCard.offsetHeight;
    let x = this.pointer.x + 16;
    let y = this.pointer.y + 16;
    if (x + w > width) x = this.pointer.x - 8 - w;
    if (y + h > height) y = height - h;
    this.hoverCard.style.transform = `translate(${Math.max(x, 0)}px, ${Math.max(y, 0)}px)`;
  }

  private PlaceWeightCard(width: number, height: number): void {
    const item = this.selected;
    if (!item || this.weightCard.hidden) return;
    if (!this.Valid(item)) {
      this.weightCard.hidden = true;
      return;
    }
    let at = this.Centre(item.Layer, item.Neuron);
    if (item.Connection) {
      const from = this.Centre(item.Layer - 1, item.Input);
      if (from && at) at = { x: (from.x + at.x) / 2, y: (from.y + at.y) / 2 };
    }
    if (!at) at = { x: width / 2, y: height / 2 };
    const w = this.weightCard.offsetWidth;
    const h = this.weightCard.offsetHeight;
    // Under the neurons, in the band kept free below them, so that the card covers none of them.
    const x = Math.min(Math.max(at.x - w / 2, 2), Math.max(2, width - w - 2));
    const y = Math.max(2, height - h - 2);
    this.weightCard.style.transform = `translate(${x}px, ${y}px)`;
  }
}
