// The page's main checks, one list run in each school browser (drivers.mjs): Chromium, Firefox
// and WebKit. It loads, speaks English, builds, learns and saves what tavomove-train writes, works as
// one file from file://, repeats a link, learns
// on from tavomove-train's file, stays responsive in a long batch, works by touch, starts whatever
// the browser's language tag, says in Czech when its scripts fail to load, fits a laptop's and a
// projector's screen ("Velké písmo"), tells a first visitor where to start, and keeps its caption's
// lines. Run by scripts/test, one engine at a time:
//   TAVO_ENGINES   the engines, joined by commas (default: every one installed)
//   TAVO_SITE, TAVO_TRAIN as for page.test.mjs
//   TAVO_SINGLE_FILE the page as one file (default build-web/tavomove.html), opened from file://
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { cpSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { EngineInstalled, SaveFromPage, ServeFolder, StartEngine, kEngines } from './drivers.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '../..');
const site = process.env.TAVO_SITE ?? join(root, 'build-web/site');
const train = process.env.TAVO_TRAIN ?? join(root, 'build/cli/tavomove-train');
const haveTrain = existsSync(train);
const singleFile = process.env.TAVO_SINGLE_FILE ?? join(root, 'build-web/tavomove.html');
const engines = (process.env.TAVO_ENGINES ?? Object.keys(kEngines).filter(EngineInstalled).join(','))
  .split(',')
  .filter(Boolean);

const work = mkdtempSync(join(tmpdir(), 'tavo-engines-'));
const servers = [];

// Serves `dir` on a free port of 127.0.0.1; gives its address.
async function Serve(dir) {
  const served = await ServeFolder(dir);
  servers.push(served);
  return served.address;
}

// The site with its module script missing, and with one that fails as it runs.
const broken = { missing: join(work, 'missing'), throwing: join(work, 'throwing') };
let address;
const brokenAddress = {};

before(async () => {
  assert.ok(existsSync(join(site, 'index.html')), `no site in ${site}: build it with scripts/web --build`);
  address = await Serve(site);
  for (const [kind, dir] of Object.entries(broken)) {
    cpSync(site, dir, { recursive: true });
    if (kind === 'missing') rmSync(join(dir, 'main.js'));
    else writeFileSync(join(dir, 'main.js'), 'throw new RangeError("Incorrect locale information provided");\n');
    brokenAddress[kind] = await Serve(dir);
  }
});

after(() => {
  for (const served of servers) served.stop();
  rmSync(work, { recursive: true, force: true });
});

function Train(args) {
  execFileSync(train, args, { stdio: ['ignore', 'ignore', 'pipe'] });
}

// The file without what play changes: the neurons' last outputs and the draws of the play's
// positions.
function WithoutPlay(text) {
  return text
    .replace(/\r\n/g, '\n')
    .split('\n')
    .filter((line) => !/^Neuron\d+-\d+=/.test(line) && !/^PlayDraws=/.test(line))
    .join('\n');
}

for (const name of engines) {
  describe(`the web edition in ${kEngines[name].title}`, () => {
    let engine;
    before(async () => {
      engine = await StartEngine(name, work);
    });
    after(async () => {
      await engine?.stop();
    });

    async function Open(fragment = '', options, from = address) {
      const page = await engine.open(from + fragment, options);
      await page.waitFor(() => document.documentElement.matches('[data-ready], [data-failed]'), null, 30000);
      assert.ok(await page.evaluate(() => document.documentElement.hasAttribute('data-ready')), await page.text('#Status'));
      return page;
    }
    const WaitForBatches = (page) => page.waitFor(() => window.tavoStats.batchesRunning === 0, null, 120000);
    async function Learn(page, count) {
      await page.fill('#EditPocet', String(count));
      await page.click('#ButtonUceni');
      await WaitForBatches(page);
    }
    async function Repeat(page, topology, seed) {
      await page.fill('#EditNet', topology);
      await page.fill('#EditSeminko', String(seed));
      await page.click('#ButtonOpakovat');
    }
    const Save = async (page) => (await SaveFromPage(page, () => page.click('#BitBtnSave'))).text;
    const NoErrors = (page) => assert.deepEqual(page.errors, []);

    test('loads with its controls, and the agent moves', async (t) => {
      const page = await Open();
      for (const id of ['EditNet', 'ButtonBuild', 'BitBtnSave', 'BitBtnLoad', 'Panel', 'EditPocet', 'ButtonUceni',
        'CheckBoxStart', 'ButtonPozice', 'ButtonNahled', 'ButtonSdilet', 'EditSeminko', 'ButtonOpakovat']) {
        assert.ok(await page.visible(`#${id}`), `#${id} is not shown`);
      }
      assert.equal(await page.value('#EditNet'), '4-5-2');
      assert.equal(await page.text('#LabelSynapse'), 'Synapse 30');
      assert.equal(await page.text('#LabelCelkem'), '0');
      assert.equal(await page.checked('#CheckBoxStart'), true);
      await page.waitFor(() => /^dX /.test(document.getElementById('LabelX').textContent));
      // The chart's legend is in the page's font.
      await page.click('#ButtonNahled');
      await page.waitForSelector('#ChartUceni .u-legend');
      assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('#ChartUceni .u-legend')).fontFamily),
        await page.evaluate(() => getComputedStyle(document.body).fontFamily));
      await page.click('#ButtonNahled');
      // What the page does without, where an engine lacks it.
      const lacking = await page.evaluate(() => [
        ['serviceWorker' in navigator, 'a service worker (no offline copy)'],
        [Boolean(navigator.clipboard?.writeText), 'the clipboard (links go to the address bar only)'],
      ].filter(([has]) => !has).map(([, what]) => what));
      if (lacking.length > 0) t.diagnostic(`${kEngines[name].title} lacks ${lacking.join(', ')}`);
      NoErrors(page);
      await page.close();
    });

    test('speaks English from lang=en, and Czech again with the run as it stood', async () => {
      const page = await Open('#lang=en&topology=4-5-2&seed=7&batches=3000');
      await page.waitFor(() => document.getElementById('LabelCelkem').textContent === '3000', null, 60000);
      await WaitForBatches(page);
      await page.click('#ButtonNahled');
      await page.waitForSelector('#ChartUceni .u-legend');
      assert.equal(await page.text('#ButtonUceni'), 'Learn');
      assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
      // No Czech is left in what the page shows or names, but for the language's own name.
      const czech = await page.evaluate(() => {
        const letters = /[áčďéěíňóřšťúůýžÁČĎÉĚÍŇÓŘŠŤÚŮÝŽ„]/;
        const found = [];
        const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          const text = node.nodeValue.trim();
          if (node.parentElement.closest('script, style, noscript, [lang="cs"]')) continue;
          if (letters.test(text)) found.push(text);
        }
        for (const element of document.querySelectorAll('[title], [aria-label], [placeholder], [alt]')) {
          for (const name of ['title', 'aria-label', 'placeholder', 'alt']) {
            const value = element.getAttribute(name);
            if (value && letters.test(value)) found.push(`${name}: ${value}`);
          }
        }
        return found;
      });
      assert.deepEqual(czech, []);
      NoErrors(page);
      // "Jazyk" starts the page again in Czech, and the run repeats to where it was.
      await page.evaluate(() => {
        window.tavoBeforeLanguage = true;
        const select = document.getElementById('Jazyk');
        select.value = 'cs';
        select.dispatchEvent(new Event('change'));
      });
      // The page starts again: until it has, the old one may answer or be gone.
      const deadline = Date.now() + 30000;
      for (;;) {
        const started = await page.evaluate(() => !window.tavoBeforeLanguage && document.documentElement.hasAttribute('data-ready'))
          .catch(() => false);
        if (started) break;
        assert.ok(Date.now() < deadline, 'the page did not start again');
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
      await page.waitFor(() => document.getElementById('LabelCelkem').textContent === '3000', null, 60000);
      assert.equal(await page.text('#ButtonUceni'), 'Učení');
      assert.equal(await page.evaluate(() => document.documentElement.lang), 'cs');
      // The view, remembered open, is closed again for the checks that follow.
      await page.click('#ButtonNahled');
      await page.close();
    });

    test('the single file works from file://, alone in a folder as on a USB stick', { skip: (!existsSync(singleFile) && 'no single file') || (!haveTrain && 'no tavomove-train') }, async () => {
      const folder = mkdtempSync(join(work, `stick-${name}-`));
      cpSync(singleFile, join(folder, 'tavomove.html'));
      const page = await Open('#topology=4-5-2&seed=7&batches=12000,8000', undefined, `file://${join(folder, 'tavomove.html')}`);
      await page.waitFor(() => document.getElementById('LabelCelkem').textContent === '20000', null, 60000);
      await WaitForBatches(page);
      const saved = await Save(page);
      Train(['--topology', '4-5-2', '--seed', '7', '--examples', '20000', '--save', join(work, `${name}-stick.ini`)]);
      assert.equal(WithoutPlay(saved), WithoutPlay(readFileSync(join(work, `${name}-stick.ini`), 'latin1')));
      NoErrors(page);
      await page.close();
    });

    test('builds, learns and saves the file tavomove-train writes', { skip: !haveTrain && 'no tavomove-train' }, async () => {
      const page = await Open();
      await Repeat(page, '4-5-2', 7);
      await Learn(page, 20000);
      assert.equal(await page.text('#LabelCelkem'), '20000');
      const saved = await Save(page);
      Train(['--topology', '4-5-2', '--seed', '7', '--examples', '20000', '--save', join(work, `${name}-train.ini`)]);
      assert.equal(WithoutPlay(saved), WithoutPlay(readFileSync(join(work, `${name}-train.ini`), 'latin1')));
      NoErrors(page);
      await page.close();
    });

    test('a link repeats a run', { skip: !haveTrain && 'no tavomove-train' }, async (t) => {
      const page = await Open('#topology=4-5-2&seed=7&batches=12000,8000');
      await page.waitFor(() => document.getElementById('LabelCelkem').textContent === '20000', null, 60000);
      await WaitForBatches(page);
      const linked = await Save(page);
      Train(['--topology', '4-5-2', '--seed', '7', '--examples', '20000', '--save', join(work, `${name}-linked.ini`)]);
      assert.equal(WithoutPlay(linked), WithoutPlay(readFileSync(join(work, `${name}-linked.ini`), 'latin1')));
      // The link the page makes of its run opens to the same run.
      await page.click('#ButtonSdilet');
      const link = await page.evaluate(() => location.hash);
      // The link is in the address bar in any case; an engine whose clipboard refuses it says so.
      await page.waitFor(() => /^Odkaz, který tento běh zopakuje, je (ve schránce i )?v adresním řádku/.test(document.getElementById('Status').textContent));
      const told = await page.text('#Status');
      if (!/ve schránce/.test(told)) t.diagnostic(`${kEngines[name].title} took no link into its clipboard; the page says: ${told}`);
      assert.equal(link, '#topology=4-5-2&seed=7&rate=0.1&momentum=0.5&batches=12000,8000');
      NoErrors(page);
      await page.close();
      const again = await Open(link);
      await again.waitFor(() => document.getElementById('LabelCelkem').textContent === '20000', null, 60000);
      await WaitForBatches(again);
      assert.equal(WithoutPlay(await Save(again)), WithoutPlay(linked));
      await again.close();
    });

    test('tavomove-train\'s file learns on in the page bit for bit', { skip: !haveTrain && 'no tavomove-train' }, async () => {
      const desktop = join(work, `${name}-desktop.ini`);
      const more = join(work, `${name}-desktop-more.ini`);
      Train(['--topology', '2-6-2', '--seed', '4', '--examples', '5000', '--save', desktop]);
      Train(['--load', desktop, '--examples', '3000', '--save', more]);
      const page = await Open();
      await page.setFiles('#OpenDialog', desktop);
      await page.waitFor(() => document.getElementById('EditNet').value === '2-6-2');
      assert.equal(await page.text('#LabelCelkem'), '5000');
      assert.equal(await page.checked('#CheckBoxStart'), false);
      await Learn(page, 3000);
      assert.equal(WithoutPlay(await Save(page)), WithoutPlay(readFileSync(more, 'latin1')));
      NoErrors(page);
      await page.close();
    });

    test('a long batch leaves the page responsive and can be cancelled', async () => {
      const page = await Open();
      await Repeat(page, '4-16-16-2', 5);
      await page.fill('#EditPocet', '50000000');
      const start = await page.evaluate(() => ({ ...window.tavoStats }));
      await page.click('#ButtonUceni');
      await page.waitForSelector('#Progress:not([hidden])', 10000);
      // Frames and ticks go on while the batch runs.
      await page.waitFor((s) => window.tavoStats.frames - s.frames > 30 && window.tavoStats.ticks - s.ticks > 20, start, 60000);
      assert.equal(await page.evaluate(() => window.tavoStats.batchesRunning), 1);
      await page.fill('#EditPocet', '123');
      assert.equal(await page.value('#EditPocet'), '123');
      assert.equal(await page.text('#Status'), 'Učí se 50 000 000 vzorů.');
      assert.match(await page.text('#ProgressText'), /^Naučeno [\d ]+ z 50 000 000 vzorů$/);
      // A click on the playfield moves the target at once, batch or not.
      const target = () => page.evaluate(() => document.getElementById('PanelPoint').style.transform);
      const before = await target();
      const field = await page.box('#PlayCanvas');
      await page.clickAt(field.x + 40, field.y + 40);
      await page.waitFor((b) => document.getElementById('PanelPoint').style.transform !== b, before, 5000);
      assert.equal(await page.evaluate(() => window.tavoStats.batchesRunning), 1);
      await page.focus('#EditPocet');
      await page.press('Escape');
      await WaitForBatches(page);
      const learned = Number((await page.text('#LabelCelkem')).replace(/\s/g, ''));
      assert.ok(learned > 0 && learned < 50000000, `learned ${learned}`);
      assert.match(await page.text('#Status'), /^Učení zastaveno po [\d ]+ z 50 000 000 vzorů\.$/);
      NoErrors(page);
      await page.close();
    });

    test('fits a phone\'s screen and works by touch', async (t) => {
      // As narrow as the engine's window goes (WebKitGTK's, 447 px, no narrower).
      const narrow = await Open('', { viewport: { width: 390, height: 844 } });
      const screen = await narrow.evaluate(() => innerWidth);
      assert.ok(screen < 480, `the window is ${screen} px wide`);
      const width = (await narrow.box('#Panel')).width;
      assert.ok(width <= screen && width > 300, `playfield ${width} px wide in ${screen}`);
      const scroll = await narrow.evaluate(() => document.documentElement.scrollWidth);
      assert.ok(scroll <= screen, `the page is ${scroll} px wide in ${screen}`);
      await narrow.close();
      if (engine.lacks.touch) {
        t.skip(engine.lacks.touch);
        return;
      }
      // On a touch screen: the caption speaks of taps, the pictures are vectors, the slider takes a
      // finger, and a tap moves the target.
      const page = await Open('', { viewport: { width: 390, height: 844 }, touch: true });
      assert.equal(await page.text('#Label4'), 'Klepnutím do testovacího prostoru změníte pozici cíle');
      assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#main-window img')].map((i) => /\.svg$/.test(i.src))), [true, true, true]);
      assert.ok((await page.box('#SliderHistorie')).height >= 32);
      const before = await page.evaluate(() => document.getElementById('PanelPoint').style.transform);
      const field = await page.box('#PlayCanvas');
      await page.tap(field.x + 30, field.y + 30);
      await page.waitFor((b) => document.getElementById('PanelPoint').style.transform !== b, before, 5000);
      NoErrors(page);
      await page.close();
    });

    test('starts whatever the browser\'s language tag', async (t) => {
      for (const tag of ['C', '', 'x_-!']) {
        // WebKit's session gives the page C of its own; the other tags need a script run first.
        const own = name === 'webkit' && tag === 'C';
        await t.test(`the tag „${tag}“`, { skip: !own && engine.lacks.init }, async () => {
          const init = own ? undefined : `for (const [key, value] of [['language', ${JSON.stringify(tag)}], ['languages', [${JSON.stringify(tag)}]]])
            Object.defineProperty(Navigator.prototype, key, { configurable: true, get: () => value });`;
          const page = await engine.open(address, { init });
          await page.waitFor(() => document.documentElement.matches('[data-ready], [data-failed]'), null, 30000);
          assert.equal(await page.evaluate(() => document.documentElement.hasAttribute('data-ready')), true, await page.text('#Status'));
          // The page's own language in place of the tag.
          assert.equal(await page.evaluate(() => navigator.language), 'cs');
          // And the session's C was the page's to replace, not a tag WebKit had mended itself.
          if (own) assert.ok(await page.evaluate(() => Object.getOwnPropertyDescriptor(navigator, 'language') !== undefined));
          NoErrors(page);
          await page.close();
        });
      }
    });

    test('a script that does not load or run says so in Czech', async () => {
      for (const [kind, why] of [['missing', /^TavoMove se nepodařilo spustit: soubor main\.js se nenačetl\./], ['throwing', /^TavoMove se nepodařilo spustit: .*Incorrect locale information provided\./]]) {
        const page = await engine.open(brokenAddress[kind]);
        await page.waitForSelector('#MessageBox[open]', 30000);
        assert.match(await page.text('#MessageText'), why, kind);
        assert.equal(await page.text('#Status'), await page.text('#MessageText'));
        await page.close();
      }
    });

    // The page as a first-time visitor sees it, the network view open.
    async function OpenWithView(fragment, viewport) {
      const page = await Open(fragment, { viewport });
      if (!(await page.visible('#preview'))) await page.click('#ButtonNahled');
      await page.waitForSelector('#ChartUceni .u-legend');
      return page;
    }
    // The page loaded anew from the site, its address without a fragment.
    async function Reload(page) {
      await page.goto(address);
      await page.waitFor(() => document.documentElement.hasAttribute('data-ready'), null, 30000);
    }
    const Target = async (page) =>
      (await page.evaluate(() => document.getElementById('PanelPoint').style.transform)).match(/-?[\d.e]+(?=px)/g).map(Number);

    test('the playfield, the diagram and the curve fit 1280 × 720 and 1366 × 768, a lesson\'s too, and a click lands on its playfield pixel', async () => {
      const lesson = '#task=Nau%C4%8Dte%20s%C3%AD%C5%A5%20tref%C3%A1vat%20c%C3%ADl.&goal=hits%3E%3D90&seed=7';
      for (const [viewport, fragment] of [[{ width: 1280, height: 720 }, ''], [{ width: 1366, height: 768 }, ''], [{ width: 1280, height: 720 }, lesson]]) {
        const page = await OpenWithView(fragment, viewport);
        assert.equal(await page.visible('#Uloha'), fragment !== '');
        assert.deepEqual(await page.evaluate(() => [innerWidth, innerHeight]), [viewport.width, viewport.height]);
        for (const id of ['Panel', 'ViewSit', 'ChartUceni']) {
          const b = await page.box(`#${id}`);
          assert.ok(b.x >= 0 && b.y >= 0 && b.x + b.width <= viewport.width && b.y + b.height <= viewport.height,
            `#${id} at ${JSON.stringify(b)} in ${viewport.width} × ${viewport.height}`);
        }
        // The playfield is smaller than its 609 pixels here. A click at a whole screen point near
        // the middle of playfield pixel (x, y) takes that pixel: the target's 8-pixel square then has
        // its corner at (x - 4, y - 4), and so its centre at (x, y), however large it is drawn.
        const field = await page.box('#PlayCanvas');
        const scale = field.width / 609;
        assert.ok(scale < 0.95, `the playfield is ${field.width} px wide`);
        const near = (from, start) => {
          let p = start;
          while (Math.abs(from + (p + 0.5) * scale - Math.round(from + (p + 0.5) * scale)) > 0.15) ++p;
          return p;
        };
        const x = near(field.x, 150);
        const y = near(field.y, 420);
        const before = await page.evaluate(() => document.getElementById('PanelPoint').style.transform);
        await page.clickAt(Math.round(field.x + (x + 0.5) * scale), Math.round(field.y + (y + 0.5) * scale));
        await page.waitFor((b) => document.getElementById('PanelPoint').style.transform !== b, before, 5000);
        const [left, top] = await Target(page);
        const size = await page.evaluate(() => parseFloat(document.getElementById('PanelPoint').style.width));
        assert.deepEqual([left, top].map((v) => Math.round(((v + size / 2) / scale) * 100) / 100), [x, y]);
        NoErrors(page);
        await page.close();
      }
    });

    test('"Velké písmo" makes the text, the controls and the squares larger, keeps the blocks apart and is remembered', async () => {
      const Measure = (page) => page.evaluate(() => {
        const box = (id) => document.getElementById(id).getBoundingClientRect();
        const blocks = ['Nadpis', 'Label1', 'EditNet', 'ButtonUceni', 'ButtonNahled', 'Panel', 'Label4', 'ViewSit', 'ChartUceni'].map((id) => {
          const b = box(id);
          return { id, left: b.left, top: b.top, right: b.right, bottom: b.bottom };
        });
        return {
          text: parseFloat(getComputedStyle(document.getElementById('Label2')).fontSize),
          button: box('ButtonUceni').height,
          target: box('PanelPoint').width / box('Panel').width,
          blocks,
          wide: document.documentElement.scrollWidth - innerWidth,
        };
      });
      const page = await OpenWithView('', { width: 1600, height: 1000 });
      assert.equal(await page.checked('#CheckBoxVelke'), false);
      const usual = await Measure(page);
      await page.click('#CheckBoxVelke');
      await page.waitFor(() => document.documentElement.classList.contains('large'));
      const large = await Measure(page);
      assert.deepEqual([usual.text, large.text], [13, 18]);
      assert.ok(large.button > usual.button * 1.3, `the button is ${usual.button} px and then ${large.button} px tall`);
      assert.ok(Math.abs(large.target / usual.target - 1.5) < 0.01, `the target ${usual.target} and then ${large.target} of the playfield`);
      // No two blocks overlap, and the page is no wider than the screen.
      for (const [i, a] of large.blocks.entries()) {
        for (const b of large.blocks.slice(i + 1)) {
          const apart = a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
          assert.ok(apart, `#${a.id} ${JSON.stringify(a)} overlaps #${b.id} ${JSON.stringify(b)}`);
        }
      }
      assert.ok(large.wide <= 0, `the page is ${large.wide} px wider than the screen`);
      // Remembered, and gone again once unticked.
      await Reload(page);
      assert.equal(await page.checked('#CheckBoxVelke'), true);
      assert.equal((await Measure(page)).text, 18);
      await page.click('#CheckBoxVelke');
      assert.equal((await Measure(page)).text, 13);
      NoErrors(page);
      await page.close();
    });

    test('a first visit says what to press first, until a batch is learned, and never beside a lesson\'s task', async () => {
      // A visitor of this profile who has learned nothing yet.
      const page = await Open();
      await page.evaluate(() => localStorage.removeItem('tavomove.prvnikroky'));
      await Reload(page);
      assert.ok(await page.visible('#PrvniKroky'));
      assert.match(await page.text('#PrvniKroky'), /^Začněte tlačítkem Učení: /);
      // A lesson's link with a task has its own first steps.
      await page.goto(`${address}#task=Nau%C4%8Dte%20s%C3%AD%C5%A5%20tref%C3%A1vat%20c%C3%ADl.&seed=7`);
      await page.waitFor(() => !document.getElementById('Uloha').hidden);
      assert.equal(await page.visible('#PrvniKroky'), false);
      await Reload(page);
      assert.ok(await page.visible('#PrvniKroky'));
      await Learn(page, 200);
      assert.equal(await page.visible('#PrvniKroky'), false);
      await Reload(page);
      assert.equal(await page.visible('#PrvniKroky'), false);
      NoErrors(page);
      await page.close();
    });

    test('the caption above the topology keeps its lines, with room to spare', async () => {
      const page = await Open();
      // Its height, where its second line starts, and how much of its box its first line fills.
      const lines = await page.evaluate(() => {
        const caption = document.getElementById('Label1');
        const text = caption.firstChild;
        const range = document.createRange();
        range.selectNodeContents(caption);
        const [first] = range.getClientRects();
        let at = 0;
        for (; at < text.length; at++) {
          range.setStart(text, at);
          range.setEnd(text, at + 1);
          if (range.getBoundingClientRect().top > first.top + 4) break;
        }
        return { height: caption.getBoundingClientRect().height, second: text.data.slice(at), filled: first.width / caption.getBoundingClientRect().width };
      });
      assert.equal(lines.height, 36);
      assert.equal(lines.second, 'výstupy dX, dY)');
      assert.ok(lines.filled < 0.97, `the first line fills ${lines.filled} of the caption`);
      await page.close();
    });
  });
}
