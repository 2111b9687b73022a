// The window and the page given the same commands show the same: each list of commands of
// tests/data/cross_front_end.json is given to the window (tests/app/window_driver, offscreen) and
// to the page (Debian's Chromium, playwright-core) through their own controls, and after every
// command the texts, "Celkem vzorů", the history's place, the best snapshot, the step panel, the
// demonstrations' count, the neurons' maps drawn and the curve's lines of both are compared. Run by scripts/test (node
// --test web/tests/).
//   TAVO_SITE            the built site (default build-web/site)
//   TAVO_WINDOW_DRIVER   the window's driver (default build/tests/app/window_driver)
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { chromium } from 'playwright-core';

import { kChromiumArgs } from './drivers.mjs';
import { WaitForBatches } from './page_support.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '../..');
const site = process.env.TAVO_SITE ?? join(root, 'build-web/site');
const driver = process.env.TAVO_WINDOW_DRIVER ?? join(root, 'build/tests/app/window_driver');
const tablePath = join(root, 'tests/data/cross_front_end.json');
const table = JSON.parse(readFileSync(tablePath, 'utf8'));
const haveWindow = existsSync(driver);
// As long as the window's driver waits for the pause after an edit to pass.
const kPauseMilliseconds = 700;
const kLongestScoreMilliseconds = 3000;
const kUnscored = 'Zatím bez hodnocení';

const work = mkdtempSync(join(tmpdir(), 'tavo-cross-'));
let server;
let address;
let browser;

before(async () => {
  assert.ok(existsSync(join(site, 'index.html')), `no site in ${site}: build it with scripts/web --build`);
  server = spawn(process.execPath, [join(root, 'web/serve.mjs'), site, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  address = await new Promise((resolve, reject) => {
    server.stdout.on('data', (chunk) => {
      const found = /http:\/\/[0-9.:]+\//.exec(String(chunk));
      if (found) resolve(found[0]);
    });
    server.on('exit', () => reject(new Error('the server ended')));
  });
  browser = await chromium.launch({ executablePath: process.env.TAVO_CHROMIUM ?? '/usr/bin/chromium', args: kChromiumArgs });
});

after(async () => {
  await browser?.close();
  server?.kill('SIGTERM');
  rmSync(work, { recursive: true, force: true });
});

// What the window showed after each command of list `name`, with settings of its own.
function DriveWindow(name) {
  const home = mkdtempSync(join(work, 'window-'));
  const out = join(home, 'shown.json');
  execFileSync(driver, [tablePath, name, out], { stdio: ['ignore', 'ignore', 'pipe'], env: { ...process.env, XDG_CONFIG_HOME: home, QT_QPA_PLATFORM: 'offscreen' } });
  return JSON.parse(readFileSync(out, 'utf8'));
}

// What the page shows now, read as the window's driver reads the window.
async function PageShows(page) {
  // What the next frame paints, the diagram's maps among it.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  return page.evaluate(() => {
    const el = (id) => document.getElementById(id);
    const text = (id) => el(id).textContent;
    const shownText = (id) => (el(id).hidden ? '' : text(id));
    const slider = el('SliderHistorie');
    const shown = {
      net: el('EditNet').value,
      synapse: text('LabelSynapse'),
      celkem: text('LabelCelkem'),
      demos: text('LabelUkazek'),
      seed: el('EditSeminko').value,
      rate: el('EditRychlost').value,
      momentum: el('EditSetrvacnost').value,
      score: text('LabelSkore'),
      state: text('LabelStav'),
      note: text('LabelHodnoceni'),
      diagnosis: shownText('LabelProcNeuci'),
      fix: shownText('ButtonNavrh'),
      slider: `${slider.value}/${slider.max}${slider.disabled ? ' off' : ''}`,
      buttons: `${el('ButtonNejlepsi').disabled ? '-' : 'N'}${el('ButtonPosledni').disabled ? '-' : 'P'}${el('ButtonPokracovat').disabled ? '-' : 'K'}`,
      best: window.tavoBest(),
    };
    if (el('CheckBoxKroky').checked) {
      shown.step = text('LabelKrok');
      shown.stepLines = [...el('LabelRadky').children].map((line) => line.textContent).join('\n');
    }
    shown.mapsDrawn = Number(el('ViewSit').dataset.maps ?? 0);
    shown.mapOnField = Number(el('PlayCanvas').dataset.map ?? 0);
    shown.curve = window.tavoCurveLines();
    return shown;
  });
}

// The message the page shows now, its box closed; empty when none is open.
async function TakeMessage(page) {
  if (!(await page.$('#MessageBox[open]'))) return '';
  const text = await page.textContent('#MessageText');
  await page.click('#MessageBox button');
  return text;
}

// A click on a button, which does nothing while the button is disabled, as in the window.
async function Click(page, id) {
  if (!(await page.isDisabled(`#${id}`))) await page.click(`#${id}`);
}

async function Keys(page, keys) {
  await page.focus('#ViewSit');
  for (const key of keys) await page.keyboard.press(key);
}

// Gives the page one command of the table, as the window's driver gives it to the window.
async function Give(page, [what, ...args]) {
  switch (what) {
    case 'view':
      if (await page.isHidden('#preview')) await page.click('#ButtonNahled');
      break;
    case 'link':
      await page.goto(address + args[0]);
      await page.waitForSelector('html[data-ready]', { timeout: 30000 });
      await page.waitForSelector('#Progress', { state: 'hidden', timeout: 60000 });
      break;
    case 'repeat':
      await page.fill('#EditNet', args[0]);
      await page.fill('#EditSeminko', args[1]);
      await page.click('#ButtonOpakovat');
      break;
    case 'build':
      await page.fill('#EditNet', args[0]);
      await page.click('#ButtonBuild');
      break;
    case 'learn':
      await page.fill('#EditPocet', args[0]);
      await page.click('#ButtonUceni');
      break;
    case 'start':
      await page.setChecked('#CheckBoxStart', args[0]);
      break;
    case 'rule':
      await page.fill('#EditRychlost', args[0]);
      await page.fill('#EditSetrvacnost', args[1]);
      // Leaving the rate's box takes the rule already, and its refusal is shown at once.
      if (await page.$('#MessageBox[open]')) break;
      await page.press('#EditSetrvacnost', 'Enter');
      break;
    case 'at':
      await page.$eval('#SliderHistorie', (slider, at) => {
        slider.value = String(at);
        slider.dispatchEvent(new Event('input', { bubbles: true }));
      }, args[0]);
      break;
    case 'best':
      await Click(page, 'ButtonNejlepsi');
      break;
    case 'latest':
      await Click(page, 'ButtonPosledni');
      break;
    case 'continue':
      await Click(page, 'ButtonPokracovat');
      break;
    case 'select':
      await Keys(page, ['ArrowDown', 'ArrowRight', 'ArrowRight', 'Enter']);
      break;
    case 'weight':
      await Keys(page, ['ArrowDown', 'ArrowRight', 'ArrowRight', 'Enter']);
      await page.fill('#EditVaha', args[0]);
      await page.press('#EditVaha', 'Enter');
      break;
    case 'undo':
      await page.focus('#ViewSit');
      await page.keyboard.press('Control+z');
      break;
    case 'pause':
      // The pause, and on a busy machine a little longer for its score.
      await page.waitForTimeout(kPauseMilliseconds);
      await page.waitForFunction((unscored) => document.getElementById('LabelSkore').textContent !== unscored, kUnscored, { timeout: kLongestScoreMilliseconds }).catch(() => {});
      break;
    case 'maps':
      await page.setChecked('#CheckBoxMapy', args[0]);
      break;
    case 'steps':
      await page.setChecked('#CheckBoxKroky', args[0]);
      break;
    case 'next':
      await Click(page, 'ButtonDalsiKrok');
      break;
    case 'teach':
      await Click(page, 'ButtonNaucit');
      break;
    case 'fix':
      if (await page.isVisible('#ButtonNavrh')) await page.click('#ButtonNavrh');
      break;
    default:
      throw new Error(`unknown command ${what}`);
  }
  await WaitForBatches(page);
}

// A figure to ten significant digits, so that the two sides' texts of one double compare.
function Normal(shown) {
  const curve = shown.curve.map((line) => ({ name: line.name, points: line.points.map((p) => p.map((v) => Number(v.toPrecision(10)))) }));
  return { ...shown, curve: JSON.stringify(curve) };
}

// Every figure that differs between the window and the page after each command, from the first
// that gives a run of a known seed on (before it, each runs from a seed of the clock).
function Differences(commands, windowSteps, pageSteps) {
  const found = [];
  const from = commands.findIndex(([what]) => what === 'repeat' || what === 'link');
  commands.forEach((command, i) => {
    if (i < from) return;
    const w = Normal(windowSteps[i]);
    const p = Normal(pageSteps[i]);
    for (const key of new Set([...Object.keys(w), ...Object.keys(p)])) {
      if (JSON.stringify(w[key]) === JSON.stringify(p[key])) continue;
      found.push(`after command ${i + 1} ${JSON.stringify(command)}, ${key}:\n  window ${JSON.stringify(w[key])}\n  page   ${JSON.stringify(p[key])}`);
    }
  });
  return found;
}

describe('the window and the page', { skip: !haveWindow && 'no window_driver (the app build)' }, () => {
  for (const [name, commands] of Object.entries(table)) {
    test(`show the same after every command: ${name}`, async () => {
      const windowSteps = DriveWindow(name);
      const context = await browser.newContext({ viewport: { width: 1600, height: 1000 } });
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      // The view closed at the start, as the window's is on a first start (the page's opens).
      await page.goto(address);
      await page.evaluate(() => localStorage.setItem('tavomove.nahled', '0'));
      await page.reload();
      await page.waitForSelector('html[data-ready]', { timeout: 30000 });
      const pageSteps = [];
      for (const command of commands) {
        await Give(page, command);
        const shown = await PageShows(page);
        const message = await TakeMessage(page);
        shown.messages = message ? [message] : [];
        pageSteps.push(shown);
      }
      await context.close();
      assert.deepEqual(errors, []);
      assert.equal(windowSteps.length, commands.length);
      const differences = Differences(commands, windowSteps, pageSteps);
      assert.ok(differences.length === 0, `the window and the page differ:\n${differences.join('\n')}`);
    });
  }
});
