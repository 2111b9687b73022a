import type { ControlText, TavoModule } from './module';

// Puts the page's own texts, written in Czech in index.html, into the language shown, through the
// run's catalogue (po/en.po, compiled into the module): the texts between tags and the
// attributes below. scripts/catalogue_html.mjs reads the same texts for the catalogue's check.
export const kTranslatedAttributes = ['title', 'aria-label', 'placeholder', 'alt', 'aria-description'] as const;

// Where the page keeps the language chosen, and the link key that sets it for one visit.
export const kLanguageKey = 'tavomove-language';
export const kLanguageLinkKey = 'lang';

// Translates every text of `root` that the catalogue has; `translate` gives a text back as it is
// when it lacks it. Blanks around a text stay, so the layout does not move.
export function TranslatePage(root: ParentNode, translate: (czech: string) => string): void {
  const walker = document.createTreeWalker(root as Node, NodeFilter.SHOW_TEXT, {
    acceptNode: (node) => {
      const parent = node.parentElement;
      if (!parent || parent.closest('script, style, noscript')) return NodeFilter.FILTER_REJECT;
      return /\p{L}/u.test(node.nodeValue ?? '') ? NodeFilter.FILTER_ACCEPT : NodeFilter.FILTER_REJECT;
    },
  });
  const texts: Text[] = [];
  for (let node = walker.nextNode(); node; node = walker.nextNode()) texts.push(node as Text);
  for (const node of texts) {
    const value = node.nodeValue ?? '';
    const text = value.replace(/\s+/g, ' ').trim();
    const shown = translate(text);
    if (shown === text) continue;
    const before = /^\s*/.exec(value)?.[0] ?? '';
    const after = /\s*$/.exec(value)?.[0] ?? '';
    node.nodeValue = before + shown + after;
  }
  const selector = kTranslatedAttributes.map((name) => `[${name}]`).join(',');
  for (const element of Array.from((root as Element | Document).querySelectorAll(selector))) {
    for (const name of kTranslatedAttributes) {
      const value = element.getAttribute(name);
      if (value === null) continue;
      const shown = translate(value.replace(/\s+/g, ' ').trim());
      if (shown !== value) element.setAttribute(name, shown);
    }
  }
}

// Gives the page's controls their captions, accessible names and hints from the run's table
// (run/control_texts.h), the window's own; index.html holds only their structure. A check box's
// caption is the text of the label around it, which carries its hint too, and a picture's name is
// its alt text.
export function FillControlTexts(controls: readonly ControlText[]): void {
  for (const c of controls) {
    const element = document.getElementById(c.id);
    if (!element) continue;
    const box = element instanceof HTMLInputElement && (element.type === 'checkbox' || element.type === 'radio')
      ? element.closest('label') : null;
    if (c.caption) {
      if (box) {
        const last = box.lastChild;
        if (last && last.nodeType === Node.TEXT_NODE) last.nodeValue = ` ${c.caption}`;
        else box.append(` ${c.caption}`);
      } else {
        element.textContent = c.caption;
      }
    }
    if (c.hint) {
      element.title = c.hint;
      if (box) box.title = c.hint;
    }
    if (c.name) {
      if (element instanceof HTMLImageElement) element.alt = c.name;
      else element.setAttribute('aria-label', c.name);
    }
  }
}

// The language a visit starts in: the link's (its lang= key, as the run reads the link), else
// the one chosen before, else Czech. Tags the run does not know are passed over (`known` reads a
// tag as the run does and gives "" for one it does not know).
export function StartLanguage(linked: string, known: (tag: string) => string): string {
  if (known(linked)) return known(linked);
  let stored = '';
  try {
    stored = localStorage.getItem(kLanguageKey) ?? '';
  } catch {
    stored = '';
  }
  return known(stored) || 'cs';
}

// Remembers the language chosen for the next visits; a browser that keeps nothing forgets it.
export function RememberLanguage(tag: string): void {
  try {
    localStorage.setItem(kLanguageKey, tag);
  } catch {
    // Private modes may refuse storage: the choice then lasts this visit.
  }
}

// Sets the language of the run's texts and of the page's own before the page shows anything: the
// link's, the one chosen before, or Czech, in which the page is written.
export function UseLanguage(module: TavoModule): void {
  const tag = StartLanguage(module.linkLanguage(location.hash), (t) => module.knownLanguage(t));
  module.setLanguage(tag);
  document.documentElement.lang = tag;
  FillControlTexts(module.controlTexts());
  if (tag !== 'cs') TranslatePage(document, (text) => module.translate(text));
}

// "Jazyk": another language is remembered and the page starts again in it, with the run's link
// so that the run repeats as it stands (`link` gives it without the '#', "" for none).
export function OfferLanguages(module: TavoModule, link: () => string): void {
  const select = document.getElementById('Jazyk') as HTMLSelectElement | null;
  if (!select) return;
  select.value = module.shownLanguage();
  select.addEventListener('change', () => {
    const tag = module.knownLanguage(select.value);
    if (!tag || tag === module.shownLanguage()) return;
    RememberLanguage(tag);
    const recipe = link();
    history.replaceState(null, '', recipe ? `#${recipe}` : `${location.pathname}${location.search}`);
    location.reload();
  });
}
