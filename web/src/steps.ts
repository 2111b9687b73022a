// The panel "Krok za krokem": one example learned step by step. The session works out every step,
// its numbers, its texts and what the diagram marks (run/step_by_step); this panel only paints
// them and passes the user's presses on.
import { Element, SetText } from './dom';
import { Diagram, Item } from './diagram';
import { PageRun } from './module';

export class StepPanel {
  private readonly check = Element<HTMLInputElement>('CheckBoxKroky');
  private readonly panel = Element<HTMLFieldSetElement>('PanelKroky');
  private readonly next = Element<HTMLInputElement>('RadioDalsiVzor');
  private readonly playfield = Element<HTMLInputElement>('RadioZPlochy');
  private readonly step = Element<HTMLButtonElement>('ButtonDalsiKrok');
  private readonly learn = Element<HTMLButtonElement>('ButtonNaucit');
  private readonly progress = Element<HTMLSpanElement>('LabelKrok');
  private readonly lines = Element<HTMLDivElement>('LabelRadky');
  private readonly explained = Element<HTMLParagraphElement>('LabelVysvetleni');
  private readonly numberHint: string;

  // `command` runs a command of the run as the page runs every other (after a batch that runs).
  constructor(
    private readonly run: PageRun,
    private readonly diagram: Diagram,
    command: (action: () => void) => void,
  ) {
    const t = run.stepsTexts();
    this.numberHint = t.numberHint;
    SetText(Element('TextKroky'), t.title);
    SetText(Element('LegendKroky'), t.title);
    for (const e of [this.check, Element('LabelKroky')]) e.title = t.hint;
    this.check.setAttribute('aria-label', t.title);
    this.panel.setAttribute('aria-label', t.title);
    for (const [radio, label, name] of [
      [this.next, 'LabelDalsiVzor', t.sourceNext],
      [this.playfield, 'LabelZPlochy', t.sourcePlayfield],
    ] as const) {
      for (const e of [radio, Element(label)]) e.title = t.sourceHint;
      radio.setAttribute('aria-label', name);
      SetText(Element(label).querySelector('span')!, name);
      radio.addEventListener('change', () => command(() => this.Take()));
    }
    SetText(this.step, t.nextName);
    this.step.title = t.nextHint;
    this.step.setAttribute('aria-label', t.nextName);
    SetText(this.learn, t.learnName);
    this.learn.title = t.learnHint;
    this.learn.setAttribute('aria-label', t.learnName);
    this.lines.setAttribute('aria-label', t.title);

    this.check.addEventListener('change', () => command(() => this.Open(this.check.checked)));
    this.step.addEventListener('click', () => command(() => this.Next()));
    this.learn.addEventListener('click', () => command(() => this.run.stepsLearn()));
    this.lines.addEventListener('click', (e) => {
      const button = (e.target as HTMLElement).closest<HTMLButtonElement>('button.number');
      if (button) SetText(this.explained, this.run.stepsExplain(Number(button.dataset.number)));
    });
  }

  // True while the panel is shown.
  Open(open?: boolean): boolean {
    if (open === undefined) return !this.panel.hidden;
    this.panel.hidden = !open;
    if (open) {
      this.Take();
    } else {
      this.diagram.SetMarked([]);
    }
    return open;
  }

  // "Další krok" (and N in the view).
  Next(): void {
    if (this.panel.hidden) return;
    this.run.stepsNext();
    this.Show();
  }

  // After any command: the example taken anew when the network shown changed.
  Follow(): void {
    if (!this.panel.hidden && this.run.stepsFollow()) this.Show();
  }

  private Take(): void {
    this.run.stepsTake(this.playfield.checked);
    this.Show();
  }

  private Show(): void {
    const view = this.run.stepsView();
    SetText(this.progress, `${view.progress}: ${view.title}`);
    this.learn.disabled = !view.learnable;
    SetText(this.explained, '');
    const lines = view.lines.map((line) => {
      const div = document.createElement('div');
      for (const piece of line) {
        if (piece.number < 0) {
          div.append(piece.text);
          continue;
        }
        const button = document.createElement('button');
        button.type = 'button';
        button.className = 'number';
        button.dataset.number = String(piece.number);
        button.title = this.numberHint;
        button.textContent = piece.text;
        div.append(button);
      }
      return div;
    });
    this.lines.replaceChildren(...lines);
    const marked: Item[] = [];
    for (let i = 0; i + 2 < view.marked.length; i += 3) {
      const input = view.marked[i + 2];
      marked.push({ Layer: view.marked[i], Neuron: view.marked[i + 1], Input: input, Connection: input >= 0 });
    }
    this.diagram.SetMarked(marked);
  }
}
