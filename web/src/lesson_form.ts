// "Vytvořit úlohu…": the form in which a teacher writes a lesson over the run as it stands (the
// task, the controls to hide or lock, the goal) and gets its link and the link's QR code. What the
// lesson may be and its link are run/'s (PageRun.lessonLink); the form only asks and shows.
import { toString as QrSvg } from 'qrcode';
import { ShowMessage } from './dom';
import { LessonFormTexts, PageRun } from './module';

function Make<K extends keyof HTMLElementTagNameMap>(tag: K, parent: HTMLElement, text = '', hint = ''): HTMLElementTagNameMap[K] {
  const e = document.createElement(tag);
  if (text) e.textContent = text;
  if (hint) e.title = hint;
  parent.append(e);
  return e;
}

export class LessonForm {
  readonly dialog: HTMLDialogElement;
  private readonly task: HTMLTextAreaElement;
  private readonly choices = new Map<string, HTMLSelectElement>();
  private readonly goal: HTMLInputElement;
  private readonly fromStart: HTMLInputElement;
  private readonly link: HTMLInputElement;
  private readonly copy: HTMLButtonElement;
  private readonly code: HTMLImageElement;

  constructor(
    private readonly run: PageRun,
    private readonly base: () => string,
  ) {
    const t: LessonFormTexts = run.lessonForm();
    this.dialog = Make('dialog', document.body);
    this.dialog.id = 'FormUloha';
    this.dialog.className = 'lesson-form';
    this.dialog.setAttribute('aria-labelledby', 'FormUlohaNadpis');
    const form = Make('form', this.dialog);
    form.method = 'dialog';
    Make('h2', form, t.title).id = 'FormUlohaNadpis';

    const field = (caption: string, control: HTMLElement, id: string) => {
      const label = Make('label', form, caption);
      label.htmlFor = id;
      control.id = id;
      form.append(control);
    };
    this.task = document.createElement('textarea');
    this.task.rows = 4;
    this.task.title = t.taskHint;
    field(t.task, this.task, 'EditUlohaZadani');
    this.goal = document.createElement('input');
    this.goal.type = 'text';
    this.goal.placeholder = 'hits>=95,weights<=30';
    this.goal.title = t.goalHint;
    field(t.goal, this.goal, 'EditUlohaCil');

    const controls = Make('fieldset', form);
    Make('legend', controls, t.controls);
    t.names.forEach((name, i) => {
      const id = `UlohaPrvek-${name}`;
      const label = Make('label', controls, t.captions[i]);
      label.htmlFor = id;
      const choice = Make('select', controls, '', t.controlHint);
      choice.id = id;
      choice.dataset.control = name;
      for (const [value, caption] of [['keep', t.keep], ['hide', t.hide], ['lock', t.lock]]) {
        const option = Make('option', choice, caption);
        option.value = value;
      }
      this.choices.set(name, choice);
    });

    const start = Make('label', form, '', t.fromStartHint);
    start.className = 'check';
    this.fromStart = Make('input', start);
    this.fromStart.type = 'checkbox';
    this.fromStart.id = 'CheckBoxUlohaZacatek';
    this.fromStart.checked = true;
    start.append(t.fromStart);
    const make = Make('button', form, t.make, t.makeHint);
    make.type = 'button';
    make.id = 'ButtonUlohaOdkaz';

    this.link = document.createElement('input');
    this.link.type = 'text';
    this.link.readOnly = true;
    this.link.title = t.linkHint;
    field(t.link, this.link, 'EditUlohaOdkaz');
    this.copy = Make('button', form, t.copy, t.copyHint);
    this.copy.type = 'button';
    this.copy.id = 'ButtonUlohaKopirovat';
    this.copy.disabled = true;
    this.code = Make('img', form, '', t.codeHint);
    this.code.id = 'UlohaKod';
    this.code.alt = t.code;
    this.code.hidden = true;
    const close = Make('button', form, t.close);
    close.type = 'submit';
    close.value = 'close';

    make.addEventListener('click', () => this.MakeLink());
    this.copy.addEventListener('click', () => {
      navigator.clipboard?.writeText(this.link.value).catch(() => {});
    });
  }

  Open(): void {
    if (!this.dialog.open) this.dialog.showModal();
    this.task.focus();
  }

  private MakeLink(): void {
    const hide: string[] = [];
    const lock: string[] = [];
    for (const [name, choice] of this.choices) {
      if (choice.value === 'hide') hide.push(name);
      if (choice.value === 'lock') lock.push(name);
    }
    const made = this.run.lessonLink(this.base(), this.task.value.trim(), hide.join(','), lock.join(','), this.goal.value, this.fromStart.checked);
    this.link.value = made.link;
    this.copy.disabled = !made.link;
    this.code.hidden = !made.link;
    this.code.removeAttribute('src');
    if (!made.link) {
      // The message box opens above the form, which stays as it was filled in.
      ShowMessage(made.error);
      return;
    }
    const link = made.link;
    QrSvg(link, { type: 'svg', errorCorrectionLevel: 'L', margin: 4 }).then(
      (svg) => {
        // Only the code of the link still shown.
        if (this.link.value === link) this.code.src = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
      },
      () => {},
    );
  }
}
