// The web edition in Debian's Chromium, headless, driven by playwright-core: the page and its
// controls, the run it learns against tavomove-train's, the link that repeats a run, a long batch
// that leaves the page responsive, Czech refusals, and files between the page and the desktop's
// program. Run by scripts/test (node --test web/tests/), with the site built in build-web/site.
//   TAVO_SITE      the built site (default build-web/site)
//   TAVO_TRAIN     tavomove-train (default build/cli/tavomove-train)
//   TAVO_NAMES     the desktop's control names (default build/control_names.json)
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { chromium } from 'playwright-core';

import { ServeFolder, kChromiumArgs } from './drivers.mjs';
import { LaunchChromium, Learn, Save, WaitForBatches, WithoutPlay } from './page_support.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '../..');
const site = process.env.TAVO_SITE ?? join(root, 'build-web/site');
const train = process.env.TAVO_TRAIN ?? join(root, 'build/cli/tavomove-train');
const names = process.env.TAVO_NAMES ?? join(root, 'build/control_names.json');
const windowLink = process.env.TAVO_WINDOW_LINK ?? join(root, 'build/tests/app/window_link');

const work = mkdtempSync(join(tmpdir(), 'tavo-web-'));
let server;
let address;
let context;

// Starts the site's server on a free port of 127.0.0.1 and Chromium with a fresh profile.
before(async () => {
  assert.ok(existsSync(join(site, 'index.html')), `no site in ${site}: build it with scripts/web --build`);
  server = await ServeFolder(site);
  address = server.address;
  context = await LaunchChromium(join(work, 'profile'));
});

after(async () => {
  await context?.close();
  server?.stop();
  rmSync(work, { recursive: true, force: true });
});

// A page opened at `fragment`, ready, with its errors and messages collected.
async function Open(fragment = '', viewport) {
  const page = await context.newPage();
  if (viewport) await page.setViewportSize(viewport);
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.goto(address + fragment);
  await page.waitForSelector('html[data-ready]', { timeout: 30000 });
  return page;
}

// The message the page shows now, its box closed; empty when none is open.
async function TakeMessage(page) {
  const open = await page.$('#MessageBox[open]');
  if (!open) return '';
  const text = await page.textContent('#MessageText');
  await page.click('#MessageBox button');
  return text;
}

async function Repeat(page, topology, seed) {
  await page.fill('#EditNet', topology);
  await page.fill('#EditSeminko', String(seed));
  await page.click('#ButtonOpakovat');
}

function Train(args) {
  execFileSync(train, args, { stdio: ['ignore', 'ignore', 'pipe'] });
}

const haveTrain = existsSync(train);
const haveWindow = existsSync(windowLink);

function WindowLink(args) {
  execFileSync(windowLink, args, { stdio: ['ignore', 'ignore', 'pipe'] });
}

describe('the web edition', () => {
  test('loads with every control of both windows, named and explained', async () => {
    const page = await Open();
    for (const id of ['EditNet', 'ButtonBuild', 'BitBtnSave', 'BitBtnLoad', 'Panel', 'EditPocet', 'ButtonUceni',
      'CheckBoxStart', 'ButtonPozice', 'ButtonNahled', 'ButtonSdilet', 'EditSeminko', 'ButtonOpakovat', 'CheckBoxPole',
      'CheckBoxMapy', 'ViewSit', 'EditRychlost', 'EditSetrvacnost', 'ChartUceni', 'SliderHistorie', 'ButtonNejlepsi',
      'ButtonPosledni', 'ButtonPokracovat']) {
      assert.ok(await page.isVisible(`#${id}`), `#${id} is not shown`);
    }
    assert.equal(await page.inputValue('#EditNet'), '4-5-2');
    assert.equal(await page.textContent('#LabelSynapse'), 'Synapse 30');
    assert.equal(await page.textContent('#LabelCelkem'), '0');
    assert.equal(await page.isChecked('#CheckBoxStart'), true);
    // The agent moves from the start on.
    await page.waitForFunction(() => /^dX /.test(document.getElementById('LabelX').textContent));
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  const namesMissing = !existsSync(names) && !process.env.TAVO_REQUIRE_NAMES;
  test('names and hints are the desktop windows\' own', { skip: namesMissing && 'no control_names.json (the app build)' }, async () => {
    const desktop = JSON.parse(readFileSync(names, 'utf8'));
    const page = await Open();
    // "Učit ukázkou" shows its controls only while on, as the window does.
    await page.check('#CheckBoxUkazkou');
    const seen = await page.evaluate(() => {
      const out = {};
      for (const el of document.querySelectorAll('[data-control]')) {
        out[el.dataset.control] = { title: el.getAttribute('title') ?? '', label: el.getAttribute('aria-label') ?? '' };
      }
      return out;
    });
    // The names as Chromium's accessibility tree computes them, the way a screen reader gets them.
    const cdp = await context.newCDPSession(page);
    const { root: documentNode } = await cdp.send('DOM.getDocument', { depth: 0 });
    const computedName = async (control) => {
      const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: documentNode.nodeId, selector: `[data-control="${control}"]` });
      const { nodes } = await cdp.send('Accessibility.getPartialAXTree', { nodeId, fetchRelatives: false });
      // A control hidden for now (the weight's card with nothing selected) keeps the name it will have.
      if (nodes[0]?.ignored) return seen[control].label;
      return nodes[0]?.name?.value ?? '';
    };
    // Labels whose name is the text they show now (a step, a count, the view's status lines, which
    // are live regions here) are left to their hints.
    const showsText = new Set(['LabelX', 'LabelY', 'LabelCelkem', 'LabelUkazek', 'LabelZastaveni', 'LabelStav', 'LabelHodnoceni', 'LabelProcNeuci']);
    for (const { control, name, hint } of desktop) {
      assert.ok(seen[control], `the page lacks the desktop's ${control}`);
      assert.equal(seen[control].title, hint, `hint of ${control}`);
      if (!showsText.has(control)) assert.equal(await computedName(control), name, `name of ${control}`);
    }
    await page.close();
  });

  test('builds, learns and saves the file tavomove-train writes', { skip: !haveTrain && 'no tavomove-train' }, async () => {
    const page = await Open();
    await Repeat(page, '4-5-2', 7);
    await Learn(page, 20000);
    assert.equal(await page.textContent('#LabelCelkem'), '20000');
    const saved = await Save(page, work, 'page.ini');
    Train(['--topology', '4-5-2', '--seed', '7', '--examples', '20000', '--save', join(work, 'train.ini')]);
    const trained = readFileSync(join(work, 'train.ini'), 'latin1');
    assert.equal(WithoutPlay(saved), WithoutPlay(trained));
    assert.match(saved, /\[TavoMove run\]/);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('the curve spans every batch, with the exact figures of the point under the pointer', async () => {
    const page = await Open();
    await Repeat(page, '4-5-2', 7);
    for (let i = 0; i < 3; i++) await Learn(page, 20000);
    // At the right end of the plot the nearest point is the last batch's, once the examples axis
    // has grown to take it in.
    const over = await page.locator('#ChartUceni .u-over').boundingBox();
    await page.mouse.move(over.x + over.width - 2, over.y + over.height / 2);
    await page.waitForSelector('#CardBod:not([hidden])');
    assert.match(await page.textContent('#CardBod'), /^Naučené vzory: 60\s000\nZásah: /);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('the map of many runs fills in on every core, saves tavomove-train\'s summary and opens a run', { skip: !haveTrain && 'no tavomove-train' }, async () => {
    const page = await Open();
    await page.click('#ButtonMapa');
    assert.ok(await page.$('#MapaBehu[open]'));
    // A bad box is refused in Czech and starts nothing.
    await page.fill('#EditMapaSetrvacnosti', '0; 1');
    await page.click('#ButtonMapaSpustit');
    assert.match(await TakeMessage(page), /^Setrvačnosti napište/);
    const boxes = { EditMapaTvar: '4-5-2', EditMapaRychlosti: '0,1; 3', EditMapaSetrvacnosti: '0; 0,9', EditMapaSeminka: '1-2', EditMapaVzory: '3 000', EditMapaHodnoceni: '1 000' };
    for (const [id, text] of Object.entries(boxes)) await page.fill(`#${id}`, text);
    await page.click('#ButtonMapaSpustit');
    await page.waitForFunction(() => window.tavoMap.ended === 8 && !window.tavoMap.running, null, { timeout: 120000 });
    assert.equal(await page.evaluate(() => window.tavoMap.workers), await page.evaluate(() => navigator.hardwareConcurrency));
    assert.equal(await page.textContent('#LabelMapaStav'), 'Hotovo 8 běhů z 8.');
    assert.equal(await page.$$eval('#TableMapa td', (cells) => cells.length), 4);
    assert.equal(
      await page.textContent('#LabelMapaPrikaz'),
      'tavomove-train --topology 4-5-2 --rate 0.1,3 --momentum 0,0.9 --seeds 1-2 --examples 3000 --batch 1000 --summary mapa.csv',
    );
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#ButtonMapaData')]);
    assert.equal(download.suggestedFilename(), 'mapa.csv');
    await download.saveAs(join(work, 'page-map.csv'));
    Train(['--topology', '4-5-2', '--rate', '0.1,3', '--momentum', '0,0.9', '--seeds', '1-2', '--examples', '3000', '--batch', '1000', '--summary', join(work, 'train-map.csv')]);
    assert.equal(readFileSync(join(work, 'page-map.csv'), 'latin1'), readFileSync(join(work, 'train-map.csv'), 'latin1'));

    // The cell of rate 3 and momentum 0.9 lists its two runs; the second opens as the current run.
    await page.click('#TableMapa td[data-cell="3"]');
    assert.equal(await page.textContent('#LabelMapaBunka'), 'Rychlost 3 · setrvačnost 0,9');
    assert.equal(await page.$$eval('#ListMapaBehy li', (items) => items.length), 2);
    assert.match(await page.textContent('#ListMapaBehy li[data-run="7"]'), /^Semínko 2: /);
    await page.click('#ListMapaBehy li[data-run="7"]');
    assert.equal(await page.$('#MapaBehu[open]'), null);
    await page.waitForFunction(() => document.getElementById('LabelCelkem').textContent === '3000', null, { timeout: 60000 });
    await WaitForBatches(page);
    assert.equal(await page.evaluate(() => location.hash), '#topology=4-5-2&seed=2&rate=3&momentum=0.9&batches=3000');
    const opened = await Save(page, work, 'map-run.ini');
    Train(['--topology', '4-5-2', '--seed', '2', '--rate', '3', '--momentum', '0.9', '--examples', '3000', '--save', join(work, 'map-run-train.ini')]);
    assert.equal(WithoutPlay(opened), WithoutPlay(readFileSync(join(work, 'map-run-train.ini'), 'latin1')));

    // "Uložit data…" offers the shown run's curve as CSV and as TensorBoard's event file: a
    // record per scored point after the version's.
    const saveData = async (choice) => {
      await page.click('#ButtonDataPrubehu');
      const [file] = await Promise.all([page.waitForEvent('download'), page.click(choice)]);
      const path = join(work, file.suggestedFilename());
      await file.saveAs(path);
      return readFileSync(path);
    };
    const csv = (await saveData('#ButtonDataCsv')).toString('latin1').trim().split('\n');
    assert.equal(csv[0], 'examples,hit_rate,median_ticks,direction_accuracy,mse,mean_miss_distance');
    const events = await saveData('#ButtonDataTensorBoard');
    let records = 0;
    for (let at = 0; at + 12 <= events.length; ++records) at += 16 + Number(events.readBigUInt64LE(at));
    assert.equal(records, csv.length);
    assert.ok(events.includes(Buffer.from('brain.Event:2')));
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('a link repeats a run', { skip: !haveTrain && 'no tavomove-train' }, async () => {
    const page = await Open('#topology=4-5-2&seed=7&batches=12000,8000');
    await page.waitForFunction(() => document.getElementById('LabelCelkem').textContent === '20000', null, { timeout: 60000 });
    await WaitForBatches(page);
    const linked = await Save(page, work, 'linked.ini');
    Train(['--topology', '4-5-2', '--seed', '7', '--examples', '20000', '--save', join(work, 'train7.ini')]);
    assert.equal(WithoutPlay(linked), WithoutPlay(readFileSync(join(work, 'train7.ini'), 'latin1')));
    // Every kind of command: a changed rule, a fresh start, a weight typed and one taken back.
    const link =
      'topology=4-5-2&seed=3&rate=0.1&momentum=0.5&batches=3000&rate=0.3&momentum=0.9&batches=2000&start=on&batches=1500&' +
      'weight=1-0-1:0.25&bias=2-1:-0.75&undo=1&batches=500';
    const one = await Open(`#${link}`);
    await one.waitForFunction(() => document.getElementById('LabelCelkem').textContent === '2000', null, { timeout: 60000 });
    await WaitForBatches(one);
    await one.click('#ButtonSdilet');
    assert.equal(await one.evaluate(() => location.hash.slice(1)), link);
    const first = await Save(one, work, 'one.ini');
    const two = await Open(`#${link}`);
    await two.waitForFunction(() => document.getElementById('LabelCelkem').textContent === '2000', null, { timeout: 60000 });
    await WaitForBatches(two);
    assert.equal(WithoutPlay(await Save(two, work, 'two.ini')), WithoutPlay(first));
    assert.equal(await two.textContent('#LabelStav'), await one.textContent('#LabelStav'));
    for (const p of [page, one, two]) await p.close();
  });

  test('a lesson link shows its task, hides and locks what it names and says when its goal is reached', { skip: !haveTrain && 'no tavomove-train' }, async () => {
    const lesson =
      'task=Nau%C4%8Dte%20s%C3%AD%C5%A5%20tref%C3%A1vat%20c%C3%ADl.&hide=EditNet,EditSeminko&lock=ButtonBuild,CheckBoxStart&' +
      'goal=hits%3E%3D90,weights%3C%3D30';
    const page = await Open(`#${lesson}&topology=4-5-2&seed=7`);
    assert.ok(await page.isVisible('#Uloha'));
    assert.equal(await page.textContent('#UlohaNadpis'), 'Úloha');
    assert.equal(await page.textContent('#UlohaText'), 'Naučte síť trefávat cíl.');
    assert.equal(await page.textContent('#UlohaCil'), 'Cíl: zásah aspoň 90 %, nejvýš 30 vah');
    assert.equal(await page.textContent('#UlohaStav'), 'Cíl zatím nesplněn.');
    // The task folds away and comes back; the goal stays in sight.
    const fold = page.getByRole('button', { name: 'Skrýt úlohu' });
    assert.equal(await fold.getAttribute('title'), 'Skrýt nebo znovu ukázat zadání úlohy');
    await fold.click();
    assert.equal(await page.isVisible('#UlohaText'), false);
    assert.equal(await page.getAttribute('#ButtonUloha', 'aria-expanded'), 'false');
    assert.ok(await page.isVisible('#UlohaCil'));
    await page.getByRole('button', { name: 'Ukázat úlohu' }).click();
    assert.ok(await page.isVisible('#UlohaText'));
    // Hidden with their captions; locked with the lesson's hint; the rest as ever.
    for (const id of ['EditNet', 'Label1', 'EditSeminko', 'LabelSeminko']) assert.equal(await page.isVisible(`#${id}`), false, `#${id} is shown`);
    for (const id of ['ButtonBuild', 'CheckBoxStart']) {
      assert.equal(await page.isDisabled(`#${id}`), true, `#${id} is not locked`);
      assert.equal(await page.getAttribute(`#${id}`, 'title'), 'Tento ovládací prvek lekce zamkla');
    }
    assert.equal(await page.isDisabled('#ButtonUceni'), false);
    assert.ok(await page.isVisible('#ButtonOpakovat'));
    // The goal, judged as tavomove-train scores the same run every 5 000 examples.
    Train(['--topology', '4-5-2', '--seed', '7', '--examples', '40000', '--batch', '5000', '--curve', join(work, 'lesson.csv')]);
    const rows = readFileSync(join(work, 'lesson.csv'), 'utf8').trim().split('\n').slice(1).map((line) => line.split(',').map(Number));
    const reached = rows.find((row) => row[1] >= 0.9)[0];
    assert.ok(reached > 5000, `the goal is met at ${reached}, too soon to see it unmet`);
    for (let learned = 5000; learned <= reached; learned += 5000) {
      assert.equal(await page.textContent('#UlohaStav'), 'Cíl zatím nesplněn.');
      await Learn(page, 5000);
      // The lesson keeps its locks whatever the page enables after a batch.
      assert.equal(await page.isDisabled('#ButtonBuild'), true);
    }
    assert.deepEqual(await page.evaluate(() => window.tavoCurve()), rows.filter((row) => row[0] <= reached).map((row) => row[0]));
    // Czech groups thousands with a space of the window's kind: compared as spaces.
    const state = async (p) => (await p.textContent('#UlohaStav')).replace(/\s/g, ' ');
    const said = `Cíl splněn po ${String(reached).replace(/\B(?=(\d{3})+$)/g, ' ')} naučených vzorech.`;
    assert.equal(await state(page), said);
    // Learning on keeps the first point that met it.
    await Learn(page, 5000);
    assert.equal(await state(page), said);
    // "Sdílet odkaz" keeps the lesson, and the link it gives opens to the same lesson.
    await page.click('#ButtonSdilet');
    const shared = await page.evaluate(() => location.hash.slice(1));
    assert.equal(shared, `${lesson}&topology=4-5-2&seed=7&rate=0.1&momentum=0.5&batches=${new Array(reached / 5000 + 1).fill(5000).join(',')}`);
    const again = await Open(`#${shared}`);
    await again.waitForFunction((n) => document.getElementById('LabelCelkem').textContent === n, String(reached + 5000), { timeout: 60000 });
    await WaitForBatches(again);
    // A replay scores as one long batch does, at the fresh start and its end here, and the goal
    // is judged on those points.
    const replayed = await again.evaluate(() => window.tavoCurve());
    assert.deepEqual(replayed, [0, reached + 5000]);
    const metAgain = rows.find((row) => replayed.includes(row[0]) && row[1] >= 0.9);
    assert.equal(await state(again), metAgain ? `Cíl splněn po ${String(metAgain[0]).replace(/\B(?=(\d{3})+$)/g, ' ')} naučených vzorech.` : 'Cíl zatím nesplněn.');
    assert.equal(await again.textContent('#UlohaText'), 'Naučte síť trefávat cíl.');
    assert.equal(await again.isVisible('#EditNet'), false);
    assert.equal(await again.isDisabled('#ButtonBuild'), true);
    // A link that is no lesson, opened in the same page, ends it: nothing of it is left.
    await page.evaluate(() => (location.hash = 'seed=3'));
    await page.waitForFunction(() => document.getElementById('Uloha').hidden);
    assert.ok(await page.isVisible('#EditNet'));
    assert.ok(await page.isVisible('#LabelSeminko'));
    assert.equal(await page.isDisabled('#ButtonBuild'), false);
    assert.equal(await page.getAttribute('#ButtonBuild', 'title'), 'Vytvořit novou neronovou síť');
    assert.equal(await page.getAttribute('#CheckBoxStart', 'title'), 'Začít nové učení - rozhodit váhy');
    assert.deepEqual([...page.errors, ...again.errors], []);
    for (const p of [page, again]) await p.close();
  });

  test('a lesson hides the whole network view, and a plain link shows nothing of a lesson', async () => {
    const page = await Open('#hide=preview&lock=ButtonUceni&seed=3');
    assert.equal(await page.isVisible('#preview'), false);
    assert.equal(await page.isVisible('#ButtonNahled'), false);
    // F2 opens no view the lesson hides.
    await page.keyboard.press('F2');
    assert.equal(await page.isVisible('#preview'), false);
    assert.equal(await page.isDisabled('#ButtonUceni'), true);
    // Nor does Enter in the count's box learn what the locked button would.
    await page.press('#EditPocet', 'Enter');
    await WaitForBatches(page);
    assert.equal(await page.textContent('#LabelCelkem'), '0');
    // No task and no goal: no panel.
    assert.equal(await page.isVisible('#Uloha'), false);
    const plain = await Open('#seed=3&batches=500');
    await WaitForBatches(plain);
    assert.equal(await plain.isVisible('#Uloha'), false);
    assert.equal(await plain.evaluate(() => document.querySelectorAll('.lesson-hidden, [aria-disabled]').length), 0);
    assert.deepEqual([...page.errors, ...plain.errors], []);
    for (const p of [page, plain]) await p.close();
  });

  test('a lesson\'s bad key is refused in Czech', async () => {
    const cases = [
      ['#hide=EditNet,Tlacitko&seed=2', 'Odkaz na běh nelze přečíst: ovládací prvek „Tlacitko“ v klíči „hide“ neznám.'],
      ['#goal=speed>=3', 'Odkaz na běh nelze přečíst: veličinu „speed“ cíl nezná; zná hits, weights, examples, direction a error.'],
      ['#goal=hits>=120', 'Odkaz na běh nelze přečíst: cíl „hits>=120“ má podíl od 0 do 100 %.'],
    ];
    for (const [fragment, message] of cases) {
      const page = await Open(fragment);
      assert.equal(await TakeMessage(page), message);
      assert.equal(await page.isVisible('#Uloha'), false);
      assert.ok(await page.isVisible('#EditNet'));
      await page.close();
    }
  });

  test('a long batch leaves the page responsive and can be cancelled', async () => {
    const page = await Open();
    await Repeat(page, '4-16-16-2', 5);
    await page.fill('#EditPocet', '50000000');
    const before = await page.evaluate(() => ({ ...window.tavoStats }));
    await page.click('#ButtonUceni');
    await page.waitForSelector('#Progress:not([hidden])', { timeout: 10000 });
    await page.waitForTimeout(1500);
    // Typing and play go on (new positions come at once); a command waits for the batch.
    await page.fill('#EditPocet', '123');
    await page.click('#ButtonPozice');
    const during = await page.evaluate(() => ({ ...window.tavoStats, text: document.getElementById('ProgressText').textContent }));
    assert.equal(during.batchesRunning, 1);
    assert.ok(during.frames - before.frames > 30, `only ${during.frames - before.frames} frames in the batch`);
    assert.ok(during.ticks - before.ticks > 20, `only ${during.ticks - before.ticks} ticks in the batch`);
    assert.match(during.text, /^Naučeno [\d ]+ z 50 000 000 vzorů$/);
    assert.equal(await page.inputValue('#EditPocet'), '123');
    // The status line speaks of the batch, and "Celkem vzorů" of the network that the view shows
    // and the agent plays: the batch's latest point.
    assert.equal(await page.textContent('#Status'), 'Učí se 50 000 000 vzorů.');
    await page.waitForFunction(() => document.getElementById('LabelCelkem').textContent !== '0', null, { timeout: 60000 });
    const agree = await page.evaluate(() => ({
      celkem: document.getElementById('LabelCelkem').textContent,
      stav: document.getElementById('LabelStav').textContent,
    }));
    assert.equal(agree.stav, `Ukazuje se síť, jak se právě učí: ${Number(agree.celkem).toLocaleString('cs-CZ').replace(/\s/g, ' ')} naučených vzorů.`);
    // A click on the playfield moves the target at once, batch or not.
    const target = () => page.$eval('#PanelPoint', (el) => el.style.transform);
    const targetBefore = await target();
    const field = await page.locator('#PlayCanvas').boundingBox();
    await page.mouse.click(field.x + 40, field.y + 40);
    assert.notEqual(await target(), targetBefore);
    assert.equal(await page.evaluate(() => window.tavoStats.batchesRunning), 1);
    await page.keyboard.press('Escape');
    await WaitForBatches(page);
    const learned = Number((await page.textContent('#LabelCelkem')).replace(/\s/g, ''));
    assert.ok(learned > 0 && learned < 50000000, `learned ${learned}`);
    assert.match(await page.textContent('#Status'), /^Učení zastaveno po [\d ]+ z 50 000 000 vzorů\.$/);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('bad input is refused in Czech and nothing is lost', async () => {
    const page = await Open('#seed=-1');
    assert.match(await TakeMessage(page), /^Odkaz na běh nelze přečíst: Semínko běhu musí být celé číslo/);
    await Repeat(page, '4-5-2', 11);
    await Learn(page, 1000);
    await page.fill('#EditNet', '4-100000-100000-2');
    await page.click('#ButtonBuild');
    assert.match(await TakeMessage(page), /^Síť je příliš velká: s 10 000 600 004 vahami/);
    assert.equal(await page.textContent('#LabelCelkem'), '1000');
    assert.equal(await page.textContent('#LabelSynapse'), 'Synapse 30');
    await page.fill('#EditRychlost', '11');
    await page.press('#EditRychlost', 'Enter');
    assert.equal(await TakeMessage(page), 'Rychlost učení musí být číslo od 0 do 10, například 0,1.');
    assert.equal(await page.inputValue('#EditRychlost'), '0,1');
    await page.fill('#EditSeminko', 'sedm');
    await page.click('#ButtonOpakovat');
    assert.equal(await TakeMessage(page), 'Semínko běhu musí být celé číslo od 0 do 18 446 744 073 709 551 615.');
    assert.equal(await page.textContent('#LabelCelkem'), '1000');
    await page.setInputFiles('#OpenDialog', { name: 'x.ini', mimeType: 'text/plain', buffer: Buffer.from('[NEURON NETWORK]\nNetwork=4-100000-100000-2\n') });
    // The page reads a chosen file in the background.
    await page.waitForSelector('#MessageBox[open]');
    assert.match(await TakeMessage(page), /^Síť je příliš velká/);
    assert.equal(await page.textContent('#LabelCelkem'), '1000');
    // A topology or a file that gives no network is refused, and the network stays.
    for (const topology of ['abc', '', '4--2', '4-0-2']) {
      await page.fill('#EditNet', topology);
      await page.click('#ButtonBuild');
      assert.equal(await TakeMessage(page), `Z topologie „${topology}“ žádná síť nevznikne. Napište počty neuronů ve vrstvách od vstupů k výstupům, každý aspoň 1, oddělené pomlčkou, například 4-5-2. Síť zůstala, jak byla.`);
      assert.equal(await page.textContent('#LabelSynapse'), 'Synapse 30');
      assert.equal(await page.textContent('#LabelCelkem'), '1000');
    }
    await page.fill('#EditNet', '4-5-2');
    for (const bytes of [Buffer.alloc(0), Buffer.from([0x89, 0x50, 0x4e, 0x47, 0xff, 0x00, 0x13]), Buffer.from('[Settings]\nLanguage=cs\n')]) {
      await page.setInputFiles('#OpenDialog', { name: 'x.ini', mimeType: 'text/plain', buffer: bytes });
      await page.waitForSelector('#MessageBox[open]');
      assert.match(await TakeMessage(page), /^Soubor neobsahuje síť s výstupy/);
      assert.equal(await page.textContent('#LabelSynapse'), 'Synapse 30');
      assert.equal(await page.textContent('#LabelCelkem'), '1000');
      assert.equal(await page.inputValue('#EditNet'), '4-5-2');
    }
    await page.close();
    const refused = await Open('#topology=abc&batches=100');
    assert.match(await TakeMessage(refused), /^Odkaz na běh nelze přečíst: Z topologie „abc“ žádná síť nevznikne/);
    assert.equal(await refused.textContent('#LabelSynapse'), 'Synapse 30');
    assert.deepEqual([...page.errors, ...refused.errors], []);
    await refused.close();
  });

  test('a file goes between the page and tavomove-train, learning on bit for bit', { skip: !haveTrain && 'no tavomove-train' }, async () => {
    const page = await Open();
    await Repeat(page, '4-8-2', 21);
    await Learn(page, 6000);
    writeFileSync(join(work, 'from-page.ini'), await Save(page, work, 'from-page-saved.ini'), 'latin1');
    // The page's file learns on in the desktop's program as in the page.
    Train(['--load', join(work, 'from-page.ini'), '--examples', '4000', '--save', join(work, 'desktop-on.ini')]);
    await Learn(page, 4000);
    assert.equal(WithoutPlay(await Save(page, work, 'page-on.ini')), WithoutPlay(readFileSync(join(work, 'desktop-on.ini'), 'latin1')));
    // And the other way round: the program's file learns on in the page.
    Train(['--topology', '2-6-2', '--seed', '4', '--examples', '5000', '--save', join(work, 'desktop.ini')]);
    Train(['--load', join(work, 'desktop.ini'), '--examples', '3000', '--save', join(work, 'desktop-more.ini')]);
    await page.setInputFiles('#OpenDialog', join(work, 'desktop.ini'));
    await page.waitForFunction(() => document.getElementById('EditNet').value === '2-6-2');
    assert.equal(await page.inputValue('#EditNet'), '2-6-2');
    assert.equal(await page.textContent('#LabelCelkem'), '5000');
    assert.equal(await page.isChecked('#CheckBoxStart'), false);
    await Learn(page, 3000);
    assert.equal(WithoutPlay(await Save(page, work, 'page-more.ini')), WithoutPlay(readFileSync(join(work, 'desktop-more.ini'), 'latin1')));
    // A run from a file has no link.
    await page.click('#ButtonSdilet');
    assert.match(await TakeMessage(page), /^Tento běh navazuje na síť načtenou ze souboru/);
    await page.close();
  });

  test('a link goes from the window to the page and back, to the same network file', { skip: !haveWindow && 'no window_link (the app build)' }, async () => {
    // Made in the window: a seed, batches, the rule, "Start", a build, a weight, the view closed.
    WindowLink(['make', join(work, 'window-link.txt'), join(work, 'window-made.ini')]);
    const link = readFileSync(join(work, 'window-link.txt'), 'utf8').trim();
    assert.match(link, /^https:\/\/[^#]+#topology=4-5-2&seed=11&/);
    const page = await Open(link.slice(link.indexOf('#')));
    await page.waitForFunction(() => document.getElementById('LabelCelkem').textContent === '3200', null, { timeout: 60000 });
    await WaitForBatches(page);
    assert.equal(await page.inputValue('#EditNet'), '4-7-2');
    assert.equal(WithoutPlay(await Save(page, work, 'window-in-page.ini')), WithoutPlay(readFileSync(join(work, 'window-made.ini'), 'latin1')));
    // Made in the page, opened in the window.
    await Repeat(page, '4-6-2', 8);
    await Learn(page, 2000);
    await page.fill('#EditRychlost', '0,25');
    await page.press('#EditRychlost', 'Enter');
    await Learn(page, 1000);
    await page.click('#ButtonSdilet');
    const fragment = await page.evaluate(() => location.hash);
    assert.match(fragment, /^#topology=4-6-2&seed=8&.*rate=0\.25/);
    const made = await Save(page, work, 'page-made.ini');
    WindowLink(['open', fragment, join(work, 'page-in-window.ini')]);
    assert.equal(WithoutPlay(readFileSync(join(work, 'page-in-window.ini'), 'latin1')), WithoutPlay(made));
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('"Vytvořit úlohu…" gives the link of its lesson and its QR code, and the link opens to that lesson', async () => {
    const page = await Open();
    await Repeat(page, '4-5-2', 6);
    await Learn(page, 500);
    await page.click('#ButtonNovaUloha');
    await page.fill('#EditUlohaZadani', 'Zvyšte zásah');
    await page.selectOption('#UlohaPrvek-ButtonPozice', 'hide');
    await page.selectOption('#UlohaPrvek-EditNet', 'lock');
    await page.fill('#EditUlohaCil', 'hits>=30');
    await page.click('#ButtonUlohaOdkaz');
    const link = await page.inputValue('#EditUlohaOdkaz');
    assert.equal(link, `${address}#task=Zvy%C5%A1te%20z%C3%A1sah&hide=ButtonPozice&lock=EditNet&goal=hits%3E%3D30&topology=4-5-2&seed=6&rate=0.1&momentum=0.5`);
    await page.waitForFunction(() => /^data:image\/svg\+xml/.test(document.getElementById('UlohaKod').getAttribute('src') ?? ''));
    assert.equal(await page.isVisible('#UlohaKod'), true);
    // What no lesson could be is refused above the form, which keeps what was filled in.
    await page.fill('#EditUlohaCil', 'hits>=300');
    await page.click('#ButtonUlohaOdkaz');
    assert.equal(await TakeMessage(page), 'Cíl nelze přečíst: cíl „hits>=300“ má podíl od 0 do 100 %.');
    assert.equal(await page.inputValue('#EditUlohaZadani'), 'Zvyšte zásah');
    assert.equal(await page.inputValue('#EditUlohaOdkaz'), '');
    const lesson = await Open(link.slice(link.indexOf('#')));
    assert.equal(await lesson.textContent('#UlohaText'), 'Zvyšte zásah');
    assert.equal(await lesson.isVisible('#ButtonPozice'), false);
    assert.equal(await lesson.isDisabled('#EditNet'), true);
    assert.equal(await lesson.textContent('#LabelCelkem'), '0');
    assert.deepEqual(page.errors, []);
    assert.deepEqual(lesson.errors, []);
    for (const p of [page, lesson]) await p.close();
  });

  test('a link made after the topology box changed repeats that run', { skip: !haveTrain && 'no tavomove-train' }, async () => {
    const page = await Open();
    await Repeat(page, '4-5-2', 7);
    // Typed, not built: the encoding follows the box.
    await page.fill('#EditNet', '2-5-2');
    await Learn(page, 1000);
    await page.click('#ButtonSdilet');
    const link = await page.evaluate(() => location.hash.slice(1));
    assert.equal(link, 'topology=4-5-2&seed=7&rate=0.1&momentum=0.5&then&topology=2-5-2&batches=1000');
    const made = await Save(page, work, 'box-made.ini');
    assert.match(made, /^Network=4-5-2\r?$/m);
    const again = await Open(`#${link}`);
    await again.waitForFunction(() => document.getElementById('LabelCelkem').textContent === '1000', null, { timeout: 60000 });
    await WaitForBatches(again);
    assert.equal(await again.inputValue('#EditNet'), '2-5-2');
    assert.equal(WithoutPlay(await Save(again, work, 'box-again.ini')), WithoutPlay(made));
    for (const p of [page, again]) await p.close();
  });

  test('a link\'s replay shows its progress and stops at a cancel, saying where', async () => {
    const link = '#topology=4-16-16-2&seed=5&rate=0.1&momentum=0.5&batches=5,50000000,5';
    const page = await Open(link);
    await page.waitForSelector('#Progress:not([hidden])', { timeout: 10000 });
    await page.waitForFunction(() => /^Opakuji běh z odkazu: krok 2 z 3, naučeno [\d ]+ z 50 000 010 vzorů\./.test(document.getElementById('ProgressText').textContent), null, { timeout: 30000 });
    await page.click('#ButtonZrusit');
    await WaitForBatches(page);
    assert.match(await page.textContent('#Status'), /^Opakování běhu z odkazu zastaveno v kroku 2 z 3: naučeno [\d ]+ z 50 000 010 vzorů\./);
    // The last batch never ran, and the address bar no longer claims the link's whole run.
    const learned = Number((await page.textContent('#LabelCelkem')).replace(/\s/g, ''));
    assert.ok(learned > 5 && learned < 50000005, `learned ${learned}`);
    const hash = await page.evaluate(() => location.hash);
    assert.notEqual(hash, link);
    assert.match(hash, /^#topology=4-16-16-2&seed=5&rate=0\.1&momentum=0\.5&batches=5,\d+$/);
    assert.equal(Number(/,(\d+)$/.exec(hash)[1]) + 5, learned);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('a replay of many small batches scores where one long batch scores', async () => {
    const small = await Open(`#topology=4-5-2&seed=2&batches=${new Array(400).fill(1).join(',')}`);
    await small.waitForFunction(() => document.getElementById('LabelCelkem').textContent === '400', null, { timeout: 120000 });
    await WaitForBatches(small);
    const one = await Open('#topology=4-5-2&seed=2&batches=400');
    await one.waitForFunction(() => document.getElementById('LabelCelkem').textContent === '400', null, { timeout: 60000 });
    await WaitForBatches(one);
    const curve = await small.evaluate(() => window.tavoCurve());
    assert.deepEqual(curve, await one.evaluate(() => window.tavoCurve()));
    // The fresh start of the first batch, at 0 examples, then the end of the replay.
    assert.deepEqual(curve, [0, 400]);
    assert.equal(await small.textContent('#LabelStav'), await one.textContent('#LabelStav'));
    for (const p of [small, one]) await p.close();
  });

  test('"Proč se neučí?" says what keeps the network from learning, and its button applies the suggestion', async () => {
    const page = await Open();
    await Repeat(page, '4-5-2', 3);
    assert.equal(await page.isVisible('#LabelProcNeuci'), false);
    await page.fill('#EditNet', '4-1-2');
    await page.click('#ButtonBuild');
    assert.match(await page.textContent('#LabelProcNeuci'), /^Proč se neučí\? Skrytá vrstva 1 má jen 1 neuron/);
    assert.equal(await page.textContent('#ButtonNavrh'), 'Vytvořit síť 4-5-2');
    await page.click('#ButtonNavrh');
    assert.equal(await page.inputValue('#EditNet'), '4-5-2');
    assert.equal(await page.textContent('#LabelSynapse'), 'Synapse 30');
    assert.equal(await page.isVisible('#LabelProcNeuci'), false);
    // The suggestion is a command of the run: the link repeats it.
    await page.click('#ButtonSdilet');
    assert.match(await page.evaluate(() => location.hash), /&build=4-5-2$/);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('"Mapy neuronů" draws a map beside every neuron and lays the selected one\'s over the playfield', async () => {
    const page = await Open();
    await Repeat(page, '4-5-2', 3);
    await Learn(page, 1000);
    const maps = () => page.getAttribute('#ViewSit', 'data-maps');
    const overlay = () => page.getAttribute('#PlayCanvas', 'data-map');
    assert.equal(await page.textContent('label:has(#CheckBoxMapy)'), ' Mapy neuronů');
    assert.match(await page.getAttribute('#CheckBoxMapy', 'title'), /^Ukázat vedle každého skrytého/);
    await page.check('#CheckBoxMapy');
    // Five hidden neurons and two outputs.
    await page.waitForFunction(() => document.getElementById('ViewSit').dataset.maps === '7');
    assert.equal(await overlay(), null);
    // The first hidden neuron, selected by keys.
    await page.focus('#ViewSit');
    for (const key of ['ArrowDown', 'ArrowRight', 'ArrowRight', 'Enter']) await page.keyboard.press(key);
    await page.waitForSelector('#PlayCanvas[data-map="64"]');
    assert.equal(await page.getAttribute('#PlayCanvas', 'aria-label'), 'Mapa vybraného neuronu');
    // An edit of the neuron's bias computes the maps anew, and the map stays on the playfield.
    const computed = await page.evaluate(() => window.tavoStats.mapTimes.length);
    await page.keyboard.type('-6');
    await page.keyboard.press('Enter');
    await page.waitForFunction((n) => window.tavoStats.mapTimes.length > n, computed);
    assert.equal(await overlay(), '64');
    // Stepping back through the history computes them for the snapshot shown.
    const edited = await page.evaluate(() => window.tavoStats.mapTimes.length);
    await page.focus('#SliderHistorie');
    await page.keyboard.press('Home');
    await page.waitForFunction((n) => window.tavoStats.mapTimes.length > n, edited);
    await page.uncheck('#CheckBoxMapy');
    await page.waitForFunction(() => document.getElementById('ViewSit').dataset.maps === '0');
    assert.equal(await overlay(), null);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('a link repeats demonstrations and an example learned on their own', async () => {
    const link = '#topology=4-5-2&seed=3&demos=2:10,10,500,500,1,1;400,300,100,300,-1,0&example=100.5,20,300,400';
    const page = await Open(link);
    await page.waitForFunction(() => document.getElementById('LabelCelkem').textContent === '5', null, { timeout: 30000 });
    await WaitForBatches(page);
    // The run as it stands gives back the very link.
    await page.click('#ButtonSdilet');
    assert.equal(await page.evaluate(() => location.hash), link.replace('seed=3', 'seed=3&rate=0.1&momentum=0.5'));
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('"Učit ukázkou": steered by keys, saved, learned as tavomove-train learns the file, and linked', { skip: !haveTrain && 'no tavomove-train' }, async () => {
    const page = await Open();
    await Repeat(page, '4-5-2', 7);
    await page.check('#CheckBoxUkazkou');
    assert.equal(await page.textContent('#LabelUkazek'), 'Ukázek: 0');
    const count = async () => Number((await page.textContent('#LabelUkazek')).replace(/\D/g, ''));
    const steer = async (keys, more) => {
      const from = await count();
      for (const key of keys) await page.keyboard.down(key);
      await page.waitForFunction((n) => Number(document.getElementById('LabelUkazek').textContent.replace(/\D/g, '')) >= n, from + more);
      for (const key of keys) await page.keyboard.up(key);
    };
    await page.focus('#Panel');
    const target = await page.evaluate(() => document.getElementById('PanelPoint').style.transform);
    await steer(['ArrowRight'], 4);
    await steer(['s', 'a'], 3);
    await steer(['ArrowUp'], 2);
    // A drag steers it too, toward the point, and a press does not move the target.
    const box = await page.locator('#PlayCanvas').boundingBox();
    const before = await count();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + 5, box.y + 5, { steps: 3 });
    await page.waitForFunction((n) => Number(document.getElementById('LabelUkazek').textContent.replace(/\D/g, '')) >= n, before + 3);
    await page.mouse.up();
    // The arrows steer the agent now, not the target; the network learned nothing by it.
    assert.equal(await page.evaluate(() => document.getElementById('PanelPoint').style.transform), target);
    assert.equal(await page.textContent('#LabelCelkem'), '0');
    await page.uncheck('#CheckBoxUkazkou');
    const given = await count();
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#ButtonUlozitUkazky')]);
    const csv = join(work, 'ukazky.csv');
    await download.saveAs(csv);
    const rows = readFileSync(csv, 'utf8').trimEnd().split('\n');
    assert.equal(rows[0], 'agent_x,agent_y,target_x,target_y,dx,dy');
    assert.equal(rows.length - 1, given);
    assert.ok(rows.some((r) => r.endsWith(',1,0')) && rows.some((r) => r.endsWith(',-1,1')), rows.join('\n'));
    assert.equal(await page.inputValue('#EditPruchodu'), '10');
    await page.fill('#EditPruchodu', '3');
    await page.click('#ButtonUcitUkazky');
    assert.equal(await page.textContent('#LabelCelkem'), String(3 * given));
    const saved = await Save(page, work, 'demos-page.ini');
    Train(['--topology', '4-5-2', '--seed', '7', '--demonstrations', csv, '--passes', '3', '--save', join(work, 'demos-train.ini')]);
    assert.equal(WithoutPlay(saved), WithoutPlay(readFileSync(join(work, 'demos-train.ini'), 'latin1')));
    // The link carries the demonstrations and repeats the run.
    await page.click('#ButtonSdilet');
    const link = await page.evaluate(() => location.hash);
    assert.match(link, /&demos=3:/);
    const again = await Open(link);
    await again.waitForFunction((n) => document.getElementById('LabelCelkem').textContent === n, String(3 * given), { timeout: 30000 });
    await WaitForBatches(again);
    assert.equal(WithoutPlay(await Save(again, work, 'demos-linked.ini')), WithoutPlay(saved));
    await again.close();
    // A bad file says why in Czech and keeps the set; "Smazat ukázky" clears it.
    await page.setInputFiles('#OpenUkazky', { name: 'bad.csv', mimeType: 'text/csv', buffer: Buffer.from('agent_x,agent_y,target_x,target_y,dx,dy\n1,2,3,4,2,1\n') });
    await page.waitForSelector('#MessageBox[open]');
    assert.equal(await TakeMessage(page), 'Ukázky nelze načíst: řádek 2 má mít směry dx a dy jako -1, 0 nebo 1.');
    assert.equal(await count(), given);
    await page.click('#ButtonSmazatUkazky');
    assert.equal(await page.textContent('#LabelUkazek'), 'Ukázek: 0');
    await page.setInputFiles('#OpenUkazky', csv);
    await page.waitForFunction((n) => document.getElementById('LabelUkazek').textContent === `Ukázek: ${n}`, String(given));
    // The same seed taught by random examples stands beside it in the curve, which names each.
    await Repeat(page, '4-5-2', 7);
    await Learn(page, 2000);
    const legend = await page.$$eval('#ChartUceni .u-legend .u-series', (rows) => rows.map((r) => r.textContent.trim()));
    assert.ok(legend.includes('běh 1 · 4-5-2 · z ukázek'), legend.join(' | '));
    assert.ok(legend.includes('Zásah (%) · běh 2'), legend.join(' | '));
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('"Krok za krokem" steps through an example with the run\'s numbers, and learning it is a step of the link', async () => {
    const page = await Open();
    await Repeat(page, '4-5-2', 5);
    await Learn(page, 500);
    await page.check('#CheckBoxKroky');
    assert.equal(await page.textContent('#LabelKrok'), 'Krok 1 z 10: Vzor: vstupy a cíl');
    const first = await page.textContent('#LabelRadky div:first-child');
    const at = first.match(/agent na \(([\d,]+); ([\d,]+)\), cíl na \(([\d,]+); ([\d,]+)\)/);
    assert.ok(at, first);
    await page.click('#ButtonDalsiKrok');
    assert.match(await page.textContent('#LabelKrok'), /^Krok 2 z 10: Vrstva 1 \(5\)/);
    assert.match(await page.textContent('#LabelRadky div:first-child'), /^Neuron 1-0: součet = .+ = -?\d+(,\d+)?(e-?\d+)?$/);
    await page.focus('#ViewSit');
    await page.keyboard.press('n');
    assert.match(await page.textContent('#LabelKrok'), /^Krok 3 z 10: Výstupy \(2\)/);
    await page.click('#LabelRadky button.number >> nth=0');
    assert.match(await page.textContent('#LabelVysvetleni'), /^Hodnota \(váha spojení z neuron 1-0 do neuron 2-0 \(dX\)\) -?\d/);
    // Learned, the example is the link's own step, and the link repeats the run.
    await page.click('#ButtonNaucit');
    assert.equal(await page.textContent('#LabelCelkem'), '501');
    assert.equal(await page.textContent('#LabelKrok'), 'Krok 1 z 10: Vzor: vstupy a cíl');
    await page.click('#ButtonSdilet');
    const link = await page.evaluate(() => location.hash);
    const example = at.slice(1).map((v) => v.replace(',', '.')).join(',');
    assert.ok(link.endsWith(`&example=${example}`), link);
    const saved = await Save(page, work, 'steps.ini');
    const again = await Open(link);
    await again.waitForFunction(() => document.getElementById('LabelCelkem').textContent === '501', null, { timeout: 30000 });
    await WaitForBatches(again);
    assert.equal(WithoutPlay(await Save(again, work, 'steps-again.ini')), WithoutPlay(saved));
    assert.deepEqual(page.errors, []);
    assert.deepEqual(again.errors, []);
    await again.close();
    await page.close();
  });

  test('only status lines are live regions', async () => {
    const page = await Open();
    const live = await page.evaluate(() =>
      [...document.querySelectorAll('[aria-live]:not([aria-live=off]), [role=status], output')].map((el) => el.id).sort(),
    );
    assert.deepEqual(live, ['DiagramKlavesnice', 'LabelKrok', 'LabelMapaStav', 'LabelProcNeuci', 'LabelStav', 'LabelSynapse', 'LabelVysvetleni', 'LabelZastaveni', 'Status', 'UlohaStav']);
    await page.close();
  });

  test('"Učení" says what the box was read as and why nothing was learned', async () => {
    const page = await Open();
    await Repeat(page, '4-5-2', 3);
    const cases = [
      // The box's text, the examples it learns, the status line after it.
      ['1 000', 1, 'Naučeno 1 vzor (přečteno z „1 000“).'],
      ['1e9', 1, 'Naučeno 1 vzor (přečteno z „1e9“).'],
      ['2,5', 2, 'Naučeno 2 vzory (přečteno z „2,5“).'],
      ['500', 500, 'Naučeno 500 vzorů.'],
      ['-5', 0, 'Nic se neučí: z „-5“ se přečetlo -5, počet vzorů musí být aspoň 1.'],
      ['0', 0, 'Nic se neučí: z „0“ se přečetlo 0, počet vzorů musí být aspoň 1.'],
      ['abc', 0, 'Nic se neučí: „abc“ nezačíná číslem, počet vzorů musí být aspoň 1.'],
      ['', 0, 'Nic se neučí: pole „Učících vzorů“ je prázdné.'],
    ];
    let total = 0;
    for (const [text, learns, status] of cases) {
      await page.fill('#EditPocet', text);
      // Enter in the box starts the batch, as "Učení" does.
      await page.press('#EditPocet', 'Enter');
      await WaitForBatches(page);
      total += learns;
      assert.equal(await page.textContent('#Status'), status, `for „${text}“`);
      assert.equal(await page.textContent('#LabelCelkem'), String(total), `for „${text}“`);
    }
    // Too large a number is read as the most one batch takes; a cancel says where it stopped.
    await page.fill('#EditPocet', '99999999999');
    await page.click('#ButtonUceni');
    assert.equal(await page.textContent('#Status'), 'Učí se 2 147 483 647 vzorů (přečteno z „99999999999“, víc najednou nejde).');
    await page.keyboard.press('Escape');
    await WaitForBatches(page);
    assert.match(await page.textContent('#Status'), /^Učení zastaveno po [\d ]+ z 2 147 483 647 vzorů \(přečteno z „99999999999“, víc najednou nejde\)\.$/);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('what is shown counts and scores as in the window: a batch stepped back to, an edit', async () => {
    const page = await Open('#topology=4-5-2&seed=7&batches=2000,2000,2000');
    await page.waitForFunction(() => document.getElementById('LabelCelkem').textContent === '6000', null, { timeout: 60000 });
    await WaitForBatches(page);
    // The slider runs from the fresh start at 0 through the three batches.
    await page.focus('#SliderHistorie');
    await page.keyboard.press('Home');
    await page.keyboard.press('ArrowRight');
    assert.equal(await page.textContent('#LabelCelkem'), '2000');
    assert.match(await page.textContent('#LabelStav'), /po 2 000 naučených vzorech/);
    await page.keyboard.press('End');
    assert.equal(await page.textContent('#LabelCelkem'), '6000');
    // A weight typed: the edited network is scored once the edits pause, as the window scores it.
    await page.focus('#ViewSit');
    for (const key of ['ArrowDown', 'ArrowRight', 'ArrowRight', 'Enter']) await page.keyboard.press(key);
    await page.keyboard.type('0,5');
    await page.keyboard.press('Enter');
    assert.equal(await page.textContent('#LabelSkore'), 'Zatím bez hodnocení');
    await page.waitForFunction(() => document.getElementById('LabelSkore').textContent.startsWith('Naučené vzory: 6 000'), null, { timeout: 10000 });
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('the diagram, the playfield and the curve\'s legend work by keys', async () => {
    const page = await Open();
    await Repeat(page, '4-5-2', 7);
    await Learn(page, 1000);
    // Down to the first input, across to the connection into the first hidden neuron, on to that
    // neuron and down to the next one; Enter opens its weight's card.
    await page.focus('#ViewSit');
    for (const key of ['ArrowDown', 'ArrowRight', 'ArrowRight', 'ArrowDown', 'Enter']) await page.keyboard.press(key);
    await page.waitForSelector('#CardVaha:not([hidden])');
    assert.match(await page.textContent('#DiagramKlavesnice'), /^Neuron 1-1, Práh \(bias\): /);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'EditVaha');
    assert.equal(await page.getAttribute('#EditVaha', 'aria-label'), 'Práh (bias) 1-1');
    await page.keyboard.type('0,5');
    await page.keyboard.press('Enter');
    await page.click('#ButtonSdilet');
    assert.match(await page.evaluate(() => location.hash), /&bias=1-1:0\.5$/);
    // The arrows were the diagram's: the history stayed where it was.
    assert.equal(await page.textContent('#LabelStav'), 'Ukazuje se síť, jak se právě učí: 1 000 naučených vzorů.');
    assert.match(await page.getAttribute('#ViewSit', 'aria-description'), /Enter otevře kartu váhy/);

    // The target moves by keys: 8 playfield pixels, 64 with Shift, whatever the playfield's size on
    // the screen.
    const field = await page.locator('#PlayCanvas').boundingBox();
    const scale = field.width / 609;
    const agent = await page.$eval('#PanelPlay', (el) => el.style.transform);
    const [ax] = /-?[\d.]+/.exec(agent);
    await page.mouse.click(field.x + (Number(ax) > 300 ? 100 : 500), field.y + 100);
    const at = async () => (await page.$eval('#PanelPoint', (el) => el.style.transform)).match(/-?[\d.]+/g).map(Number);
    const [x0, y0] = await at();
    await page.focus('#Panel');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Shift+ArrowDown');
    const [x1, y1] = await at();
    assert.deepEqual([Math.round((x1 - x0) / scale), Math.round((y1 - y0) / scale)], [8, 64]);
    assert.match(await page.getAttribute('#Panel', 'aria-description'), /Šipky posunou cíl/);

    // A legend entry hides and shows its curve by Enter and the space bar.
    const row = page.locator('#ChartUceni .u-legend .u-series', { hasText: 'Zásah (%)' });
    const entry = row.locator('th[tabindex="0"]');
    await entry.focus();
    assert.equal(await entry.getAttribute('aria-pressed'), 'true');
    await page.keyboard.press('Enter');
    assert.match(await row.getAttribute('class'), /u-off/);
    assert.equal(await entry.getAttribute('aria-pressed'), 'false');
    await page.keyboard.press(' ');
    assert.doesNotMatch(await row.getAttribute('class'), /u-off/);
    assert.equal(await entry.getAttribute('aria-pressed'), 'true');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('a heading, a bold topology, a short file name and a caption that stays put', async () => {
    const page = await Open();
    assert.equal(await page.$$eval('h1', (h) => h.length), 1);
    assert.equal(await page.$eval('#EditNet', (el) => getComputedStyle(el).fontWeight), '700');
    const caption = () => page.$eval('#Label1', (el) => el.getBoundingClientRect().height);
    const lines = await caption();
    const deep = ['4', ...new Array(198).fill('2'), '2'].join('-');
    await page.fill('#EditNet', deep);
    await page.click('#ButtonBuild');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#BitBtnSave')]);
    assert.equal(download.suggestedFilename(), 'tavomove-4-2-2-2-2-2-2-2-2-2-2-2-2-2-2-2-2-2-2-2-atd-200-vrstev.ini');
    await page.fill('#EditNet', '4-1000-1000-2');
    await page.click('#ButtonBuild');
    assert.equal(await page.textContent('#LabelSynapse'), 'Synapse 1006000');
    assert.equal(await caption(), lines);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('fits a phone\'s screen and works by touch', async () => {
    const page = await Open('', { width: 390, height: 844 });
    const box = await page.$eval('#Panel', (el) => el.getBoundingClientRect().width);
    assert.ok(box <= 390 && box > 300, `playfield ${box} px wide`);
    const scroll = await page.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(scroll <= 390, `the page is ${scroll} px wide`);
    await page.close();

    // On a touch screen at three pixels to the point: the playfield stays where it started, the
    // caption speaks of taps, the pictures are drawn as vectors and the slider takes a finger.
    const browser = await chromium.launch({ executablePath: process.env.TAVO_CHROMIUM ?? '/usr/bin/chromium', args: kChromiumArgs });
    try {
      const phone = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
      await phone.addInitScript(() => {
        window.tavoShift = 0;
        new PerformanceObserver((list) => {
          for (const e of list.getEntries()) if (!e.hadRecentInput) window.tavoShift += e.value;
        }).observe({ type: 'layout-shift', buffered: true });
      });
      const touch = await phone.newPage();
      await touch.goto(address);
      await touch.waitForSelector('html[data-ready]', { timeout: 30000 });
      await touch.waitForFunction(() => /^dX /.test(document.getElementById('LabelX').textContent));
      // The playfield stands where it stood whatever the steps say: their first text and the widest.
      const tops = await touch.evaluate(() => {
        const top = () => document.getElementById('Panel').getBoundingClientRect().top;
        const say = (x, y) => {
          document.getElementById('LabelX').textContent = x;
          document.getElementById('LabelY').textContent = y;
          return top();
        };
        return [say('X', 'Y'), say('dX -4.999999', 'dY -4.999999')];
      });
      assert.equal(tops[0], tops[1]);
      assert.ok(await touch.evaluate(() => window.tavoShift) < 0.05, `layout shift ${await touch.evaluate(() => window.tavoShift)}`);
      assert.equal(await touch.textContent('#Label4'), 'Klepnutím do testovacího prostoru změníte pozici cíle');
      assert.deepEqual(await touch.$$eval('#main-window img', (all) => all.map((i) => /\.svg$/.test(i.src))), [true, true, true]);
      const slider = await touch.$eval('#SliderHistorie', (el) => el.getBoundingClientRect().height);
      assert.ok(slider >= 32, `the slider is ${slider} px tall`);
    } finally {
      await browser.close();
    }
  });
});
