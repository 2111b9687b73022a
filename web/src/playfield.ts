// The playfield: 609 x 609 playfield pixels on a canvas scaled to the room there is and sharp at
// any pixel density, the two squares over it, the steering field and the ring of a stalled agent,
// and under them the map of a neuron selected in the view.
import { Element } from './dom';
import { Play } from './module';

export const kFieldSize = 609;
const kAgentSize = 16;
const kTargetSize = 8;
// Pixels of arrow per pixel of step: a full step of five pixels each way is an arrow of ten.
const kArrowScale = 2;
const kPlayfieldColour = '#008080';
const kArrowColour = 'rgba(232, 255, 248, 0.78)';
const kStallColour = '#ff00ff';
// The learner's demonstrations: warm, so that they stand apart from the network's field.
const kDemonstrationColour = 'rgba(255, 214, 64, 0.9)';

export class Playfield {
  private readonly panel = Element<HTMLDivElement>('Panel');
  private readonly canvas = Element<HTMLCanvasElement>('PlayCanvas');
  private readonly agent = Element<HTMLSpanElement>('PanelPlay');
  private readonly target = Element<HTMLSpanElement>('PanelPoint');
  private scale = 1;
  // How much larger the squares are drawn, about their centres, than their playfield size (or than
  // the window's pixels, on a playfield scaled down).
  private squares = 1;
  private arrows: Float64Array = new Float64Array(0);
  private stall: { x: number; y: number } | null = null;
  private demonstrations: Float64Array = new Float64Array(0);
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

  // The steering field's arrows (x, y, step x, step y each) and the stalled agent's spot, or none.
  SetField(arrows: Float64Array, stall: { x: number; y: number } | null): void {
    this.arrows = arrows;
    this.stall = stall;
    this.Draw();
  }

  // The learner's demonstrations (x, y, step x, step y each), drawn as arrows over the field.
  SetDemonstrations(arrows: Float64Array): void {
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
    g.strokeStyle = g.fillStyle = kArrowColour;
    g.lineWidth = 1.2;
    g.lineCap = g.lineJoin = 'round';
    const a = this.arrows;
    for (let i = 0; i + 3 < a.length; i += 4) {
      const fromX = a[i] + 0.5;
      const fromY = a[i + 1] + 0.5;
      const dx = a[i + 2] * kArrowScale;
      const dy = a[i + 3] * kArrowScale;
      const length = Math.hypot(dx, dy);
      g.beginPath();
      if (!(length >= 1)) {
        // No step to speak of (or none that is a number): a dot.
        g.arc(fromX, fromY, 1.2, 0, 2 * Math.PI);
        g.fill();
        continue;
      }
      const toX = fromX + dx;
      const toY = fromY + dy;
      g.moveTo(fromX, fromY);
      g.lineTo(toX, toY);
      g.stroke();
      // A head of fixed size, so that short steps still show their way.
      const ux = dx / length;
      const uy = dy / length;
      const head = Math.min(4, length * 0.6);
      g.beginPath();
      g.moveTo(toX, toY);
      g.lineTo(toX - ux * head - uy * head * 0.55, toY - uy * head + ux * head * 0.55);
      g.lineTo(toX - ux * head + uy * head * 0.55, toY - uy * head - ux * head * 0.55);
      g.closePath();
      g.fill();
    }
    this.DrawDemonstrations(g);
    if (this.stall) {
      // A ring around the spot where the agent stands still, in the agent's own colour.
      g.strokeStyle = kStallColour;
      g.lineWidth = 2;
      g.setLineDash([6, 3]);
      g.beginPath();
      g.arc(this.stall.x + 0.5, this.stall.y + 0.5, 17, 0, 2 * Math.PI);
      g.stroke();
      g.setLineDash([]);
    }
  }

  private DrawDemonstrations(g: CanvasRenderingContext2D): void {
    const a = this.demonstrations;
    if (a.length === 0) return;
    g.strokeStyle = g.fillStyle = kDemonstrationColour;
    g.lineWidth = 1.2;
    for (let i = 0; i + 3 < a.length; i += 4) {
      const fromX = a[i] + 0.5;
      const fromY = a[i + 1] + 0.5;
      const dx = a[i + 2] * kArrowScale;
      const dy = a[i + 3] * kArrowScale;
      const length = Math.hypot(dx, dy);
      if (!(length >= 1)) continue;
      const toX = fromX + dx;
      const toY = fromY + dy;
      const ux = dx / length;
      const uy = dy / length;
      g.beginPath();
      g.moveTo(fromX, fromY);
      g.lineTo(toX, toY);
      g.moveTo(toX - ux * 3 - uy * 2, toY - uy * 3 + ux * 2);
      g.lineTo(toX, toY);
      g.lineTo(toX - ux * 3 + uy * 2, toY - uy * 3 - ux * 2);
      g.stroke();
    }
  }
}
