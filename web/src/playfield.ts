// The playfield: 609 x 609 playfield pixels on a canvas scaled to the room there is and sharp at
// any pixel density, the two squares over it, the steering field and the ring of a stalled agent,
// and under them the map of a neuron selected in the view.
import { Css, Element } from './dom';
import { ArrowDrawing, Play, StallRing } from './module';

export const kFieldSize = 609;
const kAgentSize = 16;
const kTargetSize = 8;
const kPlayfieldColour = '#008080';

export class Playfield {
  private readonly panel = Element<HTMLDivElement>('Panel');
  private readonly canvas = Element<HTMLCanvasElement>('PlayCanvas');
  private readonly agent = Element<HTMLSpanElement>('PanelPlay');
  private readonly target = Element<HTMLSpanElement>('PanelPoint');
  private scale = 1;
  // How much larger the squares are drawn, about their centres, than their playfield size (or than
  // the window's pixels, on a playfield scaled down).
  private squares = 1;
  private arrows: ArrowDrawing | null = null;
  private stall: StallRing | null = null;
  private demonstrations: ArrowDrawing | null = null;
  private play: Play | null = null;
  private map: HTMLCanvasElement | null = null;

  // `onPress` hears a press on the playfield's own surface at playfield pixels (x, y), `onKey` an
  // arrow key on the playfield in focus (the direction, and whether Shift made it a large step);
  // `keysHint` says so to a screen reader.
  constructor(
    onPress: (x: number, y: number) => void,
    onKey: (dx: number, dy: number, large: boolean) => void,
    keysHint: string,
  ) {
    const arrows: Record<string, [number, number]> = {
      ArrowLeft: [-1, 0],
      ArrowRight: [1, 0],
      ArrowUp: [0, -1],
      ArrowDown: [0, 1],
    };
    this.panel.addEventListener('keydown', (event) => {
      const arrow = arrows[event.key];
      if (!arrow || event.ctrlKey || event.altKey || event.metaKey) return;
      event.preventDefault();
      onKey(arrow[0], arrow[1], event.shiftKey);
    });
    this.panel.setAttribute('aria-description', keysHint);
    this.panel.addEventListener('pointerdown', (event) => {
      // A press on a square belongs to the square, which does nothing with it.
      if (event.target !== this.canvas) return;
      event.preventDefault();
      const box = this.canvas.getBoundingClientRect();
      const x = Math.floor(((event.clientX - box.left) / box.width) * kFieldSize);
      const y = Math.floor(((event.clientY - box.top) / box.height) * kFieldSize);
      onPress(Math.min(Math.max(x, 0), kFieldSize - 1), Math.min(Math.max(y, 0), kFieldSize - 1));
    });
    for (const square of [this.agent, this.target]) {
      square.addEventListener('pointerdown', (event) => event.stopPropagation());
    }
    new ResizeObserver(() => this.Fit()).observe(this.panel);
    matchMedia(`(resolution: ${devicePixelRatio}dppx)`).addEventListener('change', () => this.Fit());
    this.Fit();
  }

  // Places the squares where the play put them.
  Place(play: Play): void {
    this.play = play;
    const s = this.scale;
    const put = (square: HTMLElement, left: number, top: number, size: number) => {
      // Never smaller than in the window, so that the target stays in sight on a small screen.
      const drawn = Math.max(size * s, size) * this.squares;
      const out = (drawn - size * s) / 2;
      square.style.transform = `translate(${left * s - out}px, ${top * s - out}px)`;
      square.style.width = square.style.height = `${drawn}px`;
    };
    put(this.agent, play.agentLeft, play.agentTop, kAgentSize);
    put(this.target, play.targetLeft, play.targetTop, kTargetSize);
  }

  // The steering field's arrows and the stalled agent's ring as run/ shapes them, or none.
  SetField(arrows: ArrowDrawing | null, stall: StallRing | null): void {
    this.arrows = arrows;
    this.stall = stall;
    this.Draw();
  }

  // The learner's demonstrations as run/ shapes them, drawn over the field; null for none.
  SetDemonstrations(arrows: ArrowDrawing | null): void {
    this.demonstrations = arrows;
    this.Draw();
  }

  // The map of the neuron selected (`size` × `size` cells as red, green, blue and alpha bytes,
  // row by row from the top), stretched over the whole playfield and named `name` for a screen
  // reader; null for none.
  SetMap(rgba: Uint8Array | null, size: number, name = '', hint = ''): void {
    this.map = null;
    if (rgba && size > 0 && rgba.length === size * size * 4) {
      this.map = document.createElement('canvas');
      this.map.width = this.map.height = size;
      const pixels = new Uint8ClampedArray(rgba);
      this.map.getContext('2d')?.putImageData(new ImageData(pixels, size, size), 0, 0);
    }
    if (this.map) {
      this.canvas.dataset.map = String(size);
      this.canvas.setAttribute('aria-label', name);
      this.canvas.setAttribute('aria-description', hint);
    } else {
      delete this.canvas.dataset.map;
      this.canvas.removeAttribute('aria-label');
      this.canvas.removeAttribute('aria-description');
    }
    this.Draw();
  }

  // Fits the canvas and the squares to the playfield's size and to the stylesheet's --squares.
  Fit(): void {
    // The exact width, as the pointer is mapped by it: clientWidth is rounded.
    const css = this.panel.getBoundingClientRect().width || kFieldSize;
    this.scale = css / kFieldSize;
    this.squares = parseFloat(getComputedStyle(this.panel).getPropertyValue('--squares')) || 1;
    const pixels = Math.round(css * devicePixelRatio);
    if (this.canvas.width !== pixels) {
      this.canvas.width = pixels;
      this.canvas.height = pixels;
    }
    this.Draw();
    if (this.play) this.Place(this.play);
  }

  private Draw(): void {
    const g = this.canvas.getContext('2d');
    if (!g) return;
    const k = this.canvas.width / kFieldSize;
    g.setTransform(1, 0, 0, 1, 0, 0);
    g.fillStyle = kPlayfieldColour;
    g.fillRect(0, 0, this.canvas.width, this.canvas.height);
    g.setTransform(k, 0, 0, k, 0, 0);
    if (this.map) {
      g.imageSmoothingEnabled = true;
      g.drawImage(this.map, 0, 0, kFieldSize, kFieldSize);
    }
    this.DrawArrows(g, this.arrows);
    this.DrawArrows(g, this.demonstrations);
    const ring = this.stall;
    if (ring) {
      g.strokeStyle = Css(ring.rgb, 1);
      g.lineWidth = ring.width;
      g.setLineDash(Array.from(ring.dash));
      g.beginPath();
      g.arc(ring.x, ring.y, ring.radius, 0, 2 * Math.PI);
      g.stroke();
      g.setLineDash([]);
    }
  }

  private DrawArrows(g: CanvasRenderingContext2D, drawing: ArrowDrawing | null): void {
    if (!drawing) return;
    g.strokeStyle = g.fillStyle = Css(drawing.rgb, drawing.alpha);
    g.lineWidth = drawing.width;
    g.lineCap = g.lineJoin = 'round';
    const a = drawing.shapes;
    for (let i = 0; i + 8 < a.length; i += 9) {
      g.beginPath();
      if (a[i + 8] > 0) {
        g.arc(a[i], a[i + 1], a[i + 8], 0, 2 * Math.PI);
        g.fill();
        continue;
      }
      g.moveTo(a[i], a[i + 1]);
      g.lineTo(a[i + 2], a[i + 3]);
      g.stroke();
      g.beginPath();
      g.moveTo(a[i + 2], a[i + 3]);
      g.lineTo(a[i + 4], a[i + 5]);
      g.lineTo(a[i + 6], a[i + 7]);
      g.closePath();
      g.fill();
    }
  }
}
