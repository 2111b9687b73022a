// Small helpers over the page's elements, the message box and the status line.

export function Element<T extends HTMLElement>(id: string): T {
  const found = document.getElementById(id);
  if (!found) throw new Error(`the page lacks #${id}`);
  return found as T;
}

let boxOpen = false;

// Shows `message` in the page's message box, as the window's message box does; a message that
// comes while one is open is dropped, so that a failing tick cannot stack boxes without end.
export function ShowMessage(message: string, title = 'TavoMove'): void {
  if (!message || boxOpen) return;
  const box = Element<HTMLDialogElement>('MessageBox');
  Element('MessageTitle').textContent = title;
  Element('MessageText').textContent = message;
  const before = document.activeElement as HTMLElement | null;
  boxOpen = true;
  box.addEventListener(
    'close',
    () => {
      boxOpen = false;
      // The focus goes back where it was, as after the window's message box.
      before?.focus?.();
    },
    { once: true },
  );
  box.showModal();
}

export function MessageOpen(): boolean {
  return boxOpen;
}

// A line for screen readers and eyes alike, under the playfield.
export function ShowStatus(text: string): void {
  Element('Status').textContent = text;
}

// Sets a text only when it changed, so that live regions speak only of news.
export function SetText(element: HTMLElement, text: string): void {
  if (element.textContent !== text) element.textContent = text;
}
