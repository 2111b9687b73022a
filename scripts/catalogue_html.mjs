// Writes the texts of the page's HTML that its script translates (text between tags and the
// attributes listed in web/src/translate.ts's kTranslatedAttributes) as a gettext template on
// standard output, for scripts/catalogue.
import { readFileSync } from "node:fs";

const attributes = ["title", "aria-label", "placeholder", "alt", "aria-description"];  // as kTranslatedAttributes
const html = readFileSync(process.argv[2], "utf8").replace(/<!--[\s\S]*?-->/g, "")
  .replace(/<(script|style)\b[\s\S]*?<\/\1>/g, "");
const texts = new Set();
const decode = (t) => t.replace(/&nbsp;/g, "\u00a0").replace(/&lt;/g, "<").replace(/&gt;/g, ">")
  .replace(/&quot;/g, '"').replace(/&amp;/g, "&");
const add = (t) => {
  const text = decode(t).replace(/\s+/g, " ").trim();
  if (/\p{L}/u.test(text)) texts.add(text);
};
for (const m of html.matchAll(/>([^<]+)</g)) add(m[1]);
for (const m of html.matchAll(/\s([a-z-]+)="([^"]*)"/g)) if (attributes.includes(m[1])) add(m[2]);
const quote = (t) => '"' + t.replace(/\\/g, "\\\\").replace(/"/g, '\\"').replace(/\n/g, "\\n") + '"';
let out = 'msgid ""\nmsgstr ""\n"Content-Type: text/plain; charset=UTF-8\\n"\n';
for (const t of texts) out += `\n#: web/index.html\nmsgid ${quote(t)}\nmsgstr ""\n`;
process.stdout.write(out);
