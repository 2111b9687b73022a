// Lessons of the teacher's guide, docs/TEACHING.md, in the page (Debian's Chromium, headless,
// driven by playwright-core): a lesson link shows its task, its goal unmet and its locks, and the
// steps the lesson describes, given by the page's own controls as a learner gives them, make the
// page report the goal reached. The native test (tests/teaching/) carries out every lesson on the
// run; here two of them, whose steps are the controls most lessons use: a topology built, and a
// learning rule typed in the network view. Every lesson's link with its steps appended, which the
// guide offers teachers for the projector, is played back to the line the guide quotes.
//   TAVO_SITE      the built site (default build-web/site)
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { ServeFolder } from './drivers.mjs';
import { LaunchChromium, Learn, WaitForBatches } from './page_support.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '../..');
const site = process.env.TAVO_SITE ?? join(root, 'build-web/site');

// The lessons taken into the page, by their number in the guide.
const kPageLessons = [1, 3];

// The guide's lessons as the native test reads them: a section per "## Lekce N" heading, its
// links as `#task=…` (the English one `#lang=en&task=…`), its steps on the line that starts with "**Kroky", and after them, quoted,
// what the task panel then says.
function ReadGuide() {
  const lessons = [];
  let lesson = null;
  for (const line of readFileSync(join(root, 'docs/TEACHING.md'), 'utf8').split('\n')) {
    if (line.startsWith('## ')) {
      const heading = /^## Lekce (\d+) /.exec(line);
      lesson = heading ? { number: Number(heading[1]), heading: line.slice(3), links: [], steps: [], said: '' } : null;
      if (lesson) lessons.push(lesson);
      continue;
    }
    if (!lesson) continue;
    if (line.startsWith('**Kroky')) {
      const steps = /`([^`]*)`[^„]*(?:„([^“]*)“)?/.exec(line);
      if (steps) {
        lesson.steps.push(steps[1]);
        lesson.said = steps[2] ?? '';
      }
      continue;
    }
    for (const found of line.matchAll(/`(#(?:lang=[a-z]+&)?task=[^`]*)`/g)) lesson.links.push(found[1]);
  }
  return lessons;
}

// A link's keys and values, in order, decoded.
function Keys(text) {
  return text
    .replace(/^#/, '')
    .split('&')
    .filter((pair) => pair !== '')
    .map((pair) => {
      const at = pair.indexOf('=');
      return [pair.slice(0, at), decodeURIComponent(pair.slice(at + 1))];
    });
}

// The steps of a lesson given by the page's controls, as the lesson tells a learner to give them.
async function GiveSteps(page, steps) {
  for (const [key, value] of Keys(steps)) {
    if (key === 'batches') {
      for (const count of value.split(',')) await Learn(page, count);
    } else if (key === 'build') {
      await page.fill('#EditNet', value);
      await page.click('#ButtonBuild');
    } else if (key === 'rate' || key === 'momentum') {
      // Typed as a Czech learner types it, with a decimal comma.
      const box = key === 'rate' ? '#EditRychlost' : '#EditSetrvacnost';
      await page.fill(box, value.replace('.', ','));
      await page.press(box, 'Enter');
    } else if (key === 'start') {
      await page.setChecked('#CheckBoxStart', value === 'on');
    } else {
      assert.fail(`the page's lesson test gives no step "${key}" by the controls`);
    }
  }
}

const work = mkdtempSync(join(tmpdir(), 'tavo-teaching-'));
let server;
let address;
let context;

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

describe('the teacher\'s guide in the page', () => {
  const lessons = ReadGuide();
  test('every lesson\'s steps appended to its link play the lesson through to the line the guide quotes', async () => {
    assert.ok(lessons.length > 0, 'no "## Lekce" heading in docs/TEACHING.md');
    for (const lesson of lessons) {
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await page.goto(address + lesson.links[0] + lesson.steps[0]);
      await page.waitForSelector('html[data-ready]', { timeout: 30000 });
      await WaitForBatches(page);
      // An edit is scored once the edits pause; a line that never comes is reported as it stands.
      await page.waitForFunction(() => /^Cíl splněn/.test(document.getElementById('UlohaStav').textContent), null, { timeout: 30000 })
        .catch(() => {});
      assert.equal((await page.textContent('#UlohaStav')).replace(/\s/g, ' '), lesson.said, lesson.heading);
      assert.deepEqual(errors, [], lesson.heading);
      await page.close();
    }
  });
  for (const number of kPageLessons) {
    const lesson = lessons.find((l) => l.number === number);
    test(`lesson ${number} shows its task and reports its goal reached by its steps`, async () => {
      assert.ok(lesson, `docs/TEACHING.md has no "## Lekce ${number}"`);
      assert.equal(lesson.steps.length, 1, `${lesson.heading}: one line of steps`);
      for (const link of lesson.links) {
        const keys = Object.fromEntries(Keys(link));
        // The English link opens the page in English: its panel says the same in English.
        const english = keys.lang === 'en';
        const [goal, unmet, met] = english ? [/^Goal: /, 'Goal not reached yet.', /^Goal reached/] : [/^Cíl: /, 'Cíl zatím nesplněn.', /^Cíl splněn/];
        const page = await context.newPage();
        const errors = [];
        page.on('pageerror', (e) => errors.push(e.message));
        await page.goto(address + link);
        await page.waitForSelector('html[data-ready]', { timeout: 30000 });
        await WaitForBatches(page);
        // Opened: no refusal, the task and the goal shown, the goal not met, the locks in place.
        assert.equal(await page.$('#MessageBox[open]'), null, await page.textContent('#MessageText'));
        assert.ok(await page.isVisible('#Uloha'));
        assert.equal(await page.textContent('#UlohaText'), keys.task);
        assert.match(await page.textContent('#UlohaCil'), goal);
        assert.equal(await page.textContent('#UlohaStav'), unmet);
        for (const name of keys.lock ? keys.lock.split(',') : []) {
          assert.equal(await page.isDisabled(`[data-control="${name}"]`), true, `${name} is not locked`);
        }
        await GiveSteps(page, lesson.steps[0]);
        await page.waitForFunction((pattern) => new RegExp(pattern).test(document.getElementById('UlohaStav').textContent), met.source, { timeout: 60000 });
        // Czech groups thousands with a space of the window's kind: compared as plain spaces. The
        // guide quotes the Czech panel.
        if (!english) assert.equal((await page.textContent('#UlohaStav')).replace(/\s/g, ' '), lesson.said);
        assert.equal(await page.$('#MessageBox[open]'), null);
        assert.deepEqual(errors, []);
        await page.close();
      }
    });
  }
});
