// Small helpers over the page's elements, the message box and the status line.

export function Element<T extends HTMLElement>(id: string): T {
  const found = document.getElementById(id);
  if (!found) throw new Error(`the page lacks #${id}`);
  return found as T;
}

// Where the focus goes back to when the message box closes.
let focusBefore: HTMLElement | null = null;
let listening = false;

// Shows `message` in the page's message box, as the window's message box does; a message that
// comes while one is open is dropped, so that a failing tick cannot stack boxes without end.
export function ShowMessage(message: string, title = 'TavoMove'): void {
  const box = Element<HTMLDialogElement>('MessageBox');
  if (!message || box.open) return;
  Element('MessageTitle').textContent = title;
  Element('MessageText').textContent = message;
  focusBefore = document.activeElement as HTMLElement | null;
  if (!listening) {
    listening = true;
    box.addEventListener('close', () => {
      // The close event comes a moment after the box closed: by then the box may be open with
      // the next message, or the user may have put the focus elsewhere, which stays.
      if (box.open) return;
      const now = document.activeElement;
      if (!now || now === document.body || box.contains(now)) focusBefore?.focus?.();
    });
  }
  box.showModal();
}

// True while the message box is open.
export function MessageOpen(): boolean {
  return Element<HTMLDialogElement>('MessageBox').open;
}

// A line for screen readers and eyes alike, under the playfield.
export function ShowStatus(text: string): void {
  Element('Status').textContent = text;
}

// How much larger the page's text is than its usual 13 px ("Velké písmo", the browser's own font
// size), for what canvases write.
export function TextScale(): number {
  const size = parseFloat(getComputedStyle(document.documentElement).fontSize);
  return size > 0 ? size / 13 : 1;
}

// Sets a text only when it changed, so that live regions speak only of news.
export function SetText(element: HTMLElement, text: string): void {
  if (element.textContent !== text) element.textContent = text;
}

// Downloads `bytes` as the file `name` of the type `type`, as a browser saves a file.
export function Download(bytes: Uint8Array, name: string, type: string): void {
  const blob = new Blob([bytes as Uint8Array<ArrayBuffer>], { type });
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}

// A colour of run/ (0xRRGGBB and an opacity from 0 to 1) as a canvas or a stylesheet takes it.
export function Css(rgb: number, alpha: number): string {
  return `rgba(${(rgb >> 16) & 255}, ${(rgb >> 8) & 255}, ${rgb & 255}, ${alpha})`;
}
