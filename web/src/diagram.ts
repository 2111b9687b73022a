// The network diagram of the network view: layers as columns of neurons filled by their output,
// connections coloured by the sign of their weight, the card of what the pointer rests on, and a
// selected connection or neuron whose weight is typed into a card beside it or turned with the
// wheel. It paints the shapes and texts that run/diagram_view builds (PageRun's diagram), as the
// window paints them, and asks run/ what lies under the pointer; the session takes the edits.
import { Element, SetText, TextScale } from './dom';
import { DiagramScene, PageRun } from './module';

// A colour 0xRRGGBB as the canvas takes it.
function Css(rgb: number): string {
  return `rgb(${(rgb >> 16) & 0xff}, ${(rgb >> 8) & 0xff}, ${rgb & 0xff})`;
}

// A neuron (Input -1) or the connection into neuron `Neuron` of layer `Layer` from neuron `Input`
// of the layer before.
export interface Item {
  Layer: number;
  Neuron: number;
  Input: number;
  Connection: boolean;
}

// An item as the session takes it: [layer, neuron, input], input -1 for a neuron.
function Place(item: Item | null): number[] | null {
  return item ? [item.Layer, item.Neuron, item.Connection ? item.Input : -1] : null;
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
  // The diagram last painted, for the hit test and the cards' places.
  private scene: DiagramScene | null = null;
  private inputNames: string[] = [];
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
  // Whether each neuron's map is drawn beside it, the maps' version the pictures were made from,
  // and the pictures made (by "layer,neuron").
  private mapsOn = false;
  private mapsVersion = -1;
  private mapPictures = new Map<string, HTMLCanvasElement>();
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

  private Valid(item: Item): boolean {
    return this.run.diagramHas(item.Layer, item.Neuron, item.Connection ? item.Input : -1);
  }

  private Centre(layer: number, neuron: number): { x: number; y: number } | null {
    return this.scene ? this.run.diagramCentre(layer, neuron) : null;
  }

  // The connections, into a canvas of their own that is drawn anew only when a line would change:
  // a play tick changes outputs, not weights. One path per colour and pen, in a fixed order.
  private PaintLines(scene: DiagramScene, width: number, height: number, scale: number): void {
    const key = `${width}x${height}@${scale}|${scene.linesKey}`;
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
    g.lineCap = 'butt';
    const lines = scene.lines;
    for (let first = 0; first < lines.length; ) {
      const alpha = lines[first + 5];
      const pen = lines[first + 6];
      let end = first;
      const colours = new Set<number>();
      while (end < lines.length && lines[end + 5] === alpha && lines[end + 6] === pen) {
        colours.add(lines[end + 4]);
        end += 7;
      }
      g.globalAlpha = alpha;
      g.lineWidth = pen;
      for (const colour of [...colours].sort((a, b) => a - b)) {
        g.strokeStyle = Css(colour);
        g.beginPath();
        for (let i = first; i < end; i += 7) {
          if (lines[i + 4] !== colour) continue;
          g.moveTo(lines[i], lines[i + 1]);
          g.lineTo(lines[i + 2], lines[i + 3]);
        }
        g.stroke();
      }
      first = end;
    }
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
    g.setTransform(scale, 0, 0, scale, 0, 0);
    const k = TextScale();
    g.font = `${12 * k}px "Liberation Sans", Arial, sans-serif`;
    const line = Math.round(15 * k);
    const version = this.mapsOn ? this.mapsOf() : -1;
    if (version !== this.mapsVersion) {
      this.mapsVersion = version;
      this.mapPictures.clear();
    }
    const scene = this.run.diagram({
      width,
      height,
      line,
      textScale: k,
      mapsOn: this.mapsOn,
      mapsReady: version >= 0,
      focus: Place(this.focus),
      selected: Place(this.selected),
      hover: Place(this.hover),
      cursor: Place(this.cursor),
      marked: this.marked.flatMap((m) => Place(m) ?? []),
    });
    this.scene = scene;
    this.PaintLines(scene, width, height, scale);
    g.setTransform(1, 0, 0, 1, 0, 0);
    g.drawImage(this.lines, 0, 0);
    g.setTransform(scale, 0, 0, scale, 0, 0);
    const marks = scene.marks;
    for (let i = 0; i < marks.length; i += 8) {
      g.strokeStyle = Css(marks[i + 4]);
      g.lineWidth = marks[i + 5];
      g.lineCap = marks[i + 6] ? 'round' : 'butt';
      g.setLineDash(marks[i + 7] ? [5, 3] : []);
      g.beginPath();
      g.moveTo(marks[i], marks[i + 1]);
      g.lineTo(marks[i + 2], marks[i + 3]);
      g.stroke();
    }
    g.setLineDash([]);
    const circles = scene.circles;
    for (let i = 0; i < circles.length; i += 6) {
      g.beginPath();
      g.arc(circles[i], circles[i + 1], circles[i + 2], 0, 2 * Math.PI);
      if (circles[i + 3] >= 0) {
        g.fillStyle = Css(circles[i + 3]);
        g.fill();
      }
      g.strokeStyle = Css(circles[i + 4]);
      g.lineWidth = circles[i + 5];
      g.stroke();
    }
    this.PaintMaps(g, scene);
    g.textBaseline = 'middle';
    for (const text of scene.texts) {
      g.fillStyle = Css(text.rgb);
      g.textAlign = text.align;
      const shown = text.short && g.measureText(text.text).width > text.room ? text.short : text.text;
      g.fillText(shown, text.x, text.y);
    }
    SetText(this.legend, scene.legend);
    this.PlaceWeightCard(width, height);
    this.ShowHoverCard(width, height);
  }

  // Each neuron's map where the diagram puts it, from the maps the session computed of the network
  // shown; the count drawn goes into the diagram's data-maps for the tests.
  private PaintMaps(g: CanvasRenderingContext2D, scene: DiagramScene): void {
    let drawn = 0;
    const size = this.mapsVersion >= 0 ? this.run.mapSize() : 0;
    g.save();
    g.imageSmoothingEnabled = true;
    g.strokeStyle = Css(scene.mapOutline[0]);
    g.lineWidth = scene.mapOutline[1];
    const maps = scene.maps;
    for (let i = 0; i < maps.length && size > 0; i += 5) {
      const picture = this.MapPicture(maps[i + 3], maps[i + 4], size);
      if (!picture) continue;
      g.drawImage(picture, maps[i], maps[i + 1], maps[i + 2], maps[i + 2]);
      g.strokeRect(maps[i], maps[i + 1], maps[i + 2], maps[i + 2]);
      ++drawn;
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

  private ItemAt(x: number, y: number): Item | null {
    const item = this.scene ? this.run.diagramItemAt(x, y) : null;
    return item ? { Layer: item.layer, Neuron: item.neuron, Input: item.input, Connection: item.input >= 0 } : null;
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
    const item = this.run.hoverCardShown(Place(this.hover), Place(this.selected)) ? this.hover : null;
    const lines = this.CardLines(item);
    if (lines.length === 0) {
      this.hoverCard.hidden = true;
      return;
    }
    SetText(this.hoverCard, lines.join('\n'));
    this.hoverCard.hidden = false;
    const at = this.run.hoverCardPlace(this.pointer.x, this.pointer.y, this.hoverCard.offsetWidth, this.hoverCard.offsetHeight, width, height);
    this.hoverCard.style.transform = `translate(${at.x}px, ${at.y}px)`;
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
