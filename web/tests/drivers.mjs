// One way for the page's checks to drive each school browser: Debian's Chromium through
// playwright-core, Debian's Firefox ESR through puppeteer-core over WebDriver BiDi, and WebKitGTK
// through its WebKitWebDriver with selenium-webdriver (in an Xvfb of its own: WebKitGTK has no
// headless mode). Each page offers the same few things: open, click, fill, press keys, read text,
// evaluate, set files, touch and screenshot. What a driver cannot do is named in `lacks`, for the
// checks to skip with that reason; nothing here works around the page.
import { spawn } from 'node:child_process';
import { existsSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

// Without these flags Chromium floods a closed network with connections of its own.
export const kChromiumArgs = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export const kEngines = {
  chromium: { title: 'Chromium', binary: process.env.TAVO_CHROMIUM ?? '/usr/bin/chromium' },
  firefox: { title: 'Firefox', binary: process.env.TAVO_FIREFOX ?? '/usr/bin/firefox-esr' },
  webkit: { title: 'WebKit', binary: process.env.TAVO_WEBKIT_DRIVER ?? '/usr/bin/WebKitWebDriver' },
};

export function EngineInstalled(name) {
  return existsSync(kEngines[name].binary) && (name !== 'webkit' || existsSync('/usr/bin/Xvfb'));
}

// A function and its arguments as the text of a script that WebDriver's executeScript runs.
function AsScript(fn, args) {
  return `return (${fn}).apply(null, ${JSON.stringify(args)});`;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// What every page offers on top of a driver's own few calls.
class Page {
  constructor() {
    this.errors = [];
  }

  // Polls `fn(arg)` in the page until it is true: the same in every engine.
  async waitFor(fn, arg, timeout = 30000) {
    const end = Date.now() + timeout;
    for (;;) {
      if (await this.evaluate(fn, arg)) return;
      if (Date.now() > end) throw new Error(`waited ${timeout} ms for ${String(fn)}`);
      await sleep(50);
    }
  }

  waitForSelector(selector, timeout) {
    return this.waitFor((s) => document.querySelector(s) !== null, selector, timeout);
  }

  text(selector) {
    return this.evaluate((s) => document.querySelector(s).textContent, selector);
  }

  value(selector) {
    return this.evaluate((s) => document.querySelector(s).value, selector);
  }

  checked(selector) {
    return this.evaluate((s) => document.querySelector(s).checked, selector);
  }

  visible(selector) {
    return this.evaluate((s) => {
      const el = document.querySelector(s);
      if (!el) return false;
      const box = el.getBoundingClientRect();
      return box.width > 0 && box.height > 0 && getComputedStyle(el).visibility !== 'hidden';
    }, selector);
  }

  box(selector) {
    return this.evaluate((s) => {
      const r = document.querySelector(s).getBoundingClientRect();
      return { x: r.x, y: r.y, width: r.width, height: r.height };
    }, selector);
  }

  focus(selector) {
    return this.evaluate((s) => document.querySelector(s).focus(), selector);
  }
}

class PlaywrightPage extends Page {
  constructor(page) {
    super();
    this.page = page;
    page.on('pageerror', (e) => this.errors.push(e.message));
  }
  goto(url) { return this.page.goto(url); }
  click(selector) { return this.page.click(selector); }
  fill(selector, text) { return this.page.fill(selector, text); }
  press(key) { return this.page.keyboard.press(key); }
  evaluate(fn, arg) { return this.page.evaluate(fn, arg); }
  setFiles(selector, path) { return this.page.setInputFiles(selector, path); }
  async tap(x, y) { await this.page.touchscreen.tap(x, y); }
  async clickAt(x, y) { await this.page.mouse.click(x, y); }
  screenshot(path) { return this.page.screenshot({ path }); }
  close() { return this.page.close(); }
}

class PuppeteerPage extends Page {
  constructor(page) {
    super();
    this.page = page;
    page.on('pageerror', (e) => this.errors.push(e.message ?? String(e)));
  }
  goto(url) { return this.page.goto(url); }
  click(selector) { return this.page.click(selector); }
  async fill(selector, text) {
    await this.page.locator(selector).fill(text);
  }
  press(key) { return this.page.keyboard.press(key); }
  evaluate(fn, arg) { return this.page.evaluate(fn, arg); }
  async setFiles(selector, path) {
    const input = await this.page.$(selector);
    await input.uploadFile(path);
  }
  async tap(x, y) { await this.page.touchscreen.tap(x, y); }
  async clickAt(x, y) { await this.page.mouse.click(x, y); }
  screenshot(path) { return this.page.screenshot({ path }); }
  close() { return this.page.close(); }
}

// WebKitWebDriver drives one window: a page is that window, opened afresh from a blank one (a
// new address that differs only in its fragment would not load the page again).
class SeleniumPage extends Page {
  constructor(engine) {
    super();
    this.engine = engine;
    this.driver = engine.driver;
  }
  async goto(url) {
    await this.driver.get('about:blank');
    await this.driver.get(url);
  }
  async click(selector) {
    await (await this.driver.findElement(this.engine.By.css(selector))).click();
  }
  async fill(selector, text) {
    const el = await this.driver.findElement(this.engine.By.css(selector));
    await el.clear();
    if (text !== '') await el.sendKeys(text);
  }
  async press(key) {
    await this.driver.actions().sendKeys(this.engine.Key[kSeleniumKeys[key] ?? key] ?? key).perform();
  }
  evaluate(fn, arg) { return this.driver.executeScript(AsScript(fn, [arg])); }
  async setFiles(selector, path) {
    const el = await this.driver.findElement(this.engine.By.css(selector));
    await el.sendKeys(path);
  }
  async tap() { throw new Error(this.engine.lacks.touch); }
  async clickAt(x, y) {
    await this.driver.actions().move({ x: Math.round(x), y: Math.round(y), origin: 'viewport' }).click().perform();
  }
  async screenshot(path) { writeFileSync(path, await this.driver.takeScreenshot(), 'base64'); }
  async close() { await this.driver.get('about:blank'); }
}

const kSeleniumKeys = { Enter: 'ENTER', Escape: 'ESCAPE', ArrowRight: 'ARROW_RIGHT', ArrowLeft: 'ARROW_LEFT', ArrowDown: 'ARROW_DOWN', ArrowUp: 'ARROW_UP', Home: 'HOME', End: 'END' };

async function FreePort() {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// The engines, each started with a fresh profile in `work`. open(url, { viewport, init, touch })
// gives a ready page; init is a function run in the page before its scripts.
class Chromium {
  constructor(work) {
    this.work = work;
    this.lacks = {};
  }
  async start() {
    const { chromium } = await import('playwright-core');
    this.browser = await chromium.launch({ executablePath: kEngines.chromium.binary, headless: true, args: kChromiumArgs });
  }
  async open(url, { viewport = { width: 1600, height: 1000 }, init, touch = false } = {}) {
    const context = await this.browser.newContext({
      viewport,
      ...(touch ? { deviceScaleFactor: 3, isMobile: true, hasTouch: true } : {}),
    });
    if (init) await context.addInitScript(init);
    const page = new PlaywrightPage(await context.newPage());
    const close = page.close.bind(page);
    page.close = async () => {
      await close();
      await context.close();
    };
    await page.goto(url);
    return page;
  }
  async stop() { await this.browser?.close(); }
}

class Firefox {
  constructor(work) {
    this.work = work;
    this.lacks = {};
  }
  async launch(prefs) {
    const { default: puppeteer } = await import('puppeteer-core');
    return puppeteer.launch({
      browser: 'firefox',
      protocol: 'webDriverBiDi',
      executablePath: kEngines.firefox.binary,
      headless: true,
      userDataDir: join(this.work, `firefox-${prefs ? 'touch' : 'profile'}`),
      extraPrefsFirefox: {
        // A closed network: nothing of Firefox's own goes out.
        'app.update.enabled': false,
        'browser.safebrowsing.malware.enabled': false,
        'browser.safebrowsing.phishing.enabled': false,
        'network.captive-portal-service.enabled': false,
        'network.connectivity-service.enabled': false,
        'extensions.getAddons.cache.enabled': false,
        'datareporting.policy.dataSubmissionEnabled': false,
        'toolkit.telemetry.enabled': false,
        ...prefs,
      },
    });
  }
  async start() {
    this.browser = await this.launch();
  }
  async open(url, { viewport = { width: 1600, height: 1000 }, init, touch = false } = {}) {
    // A touch screen is Firefox's own setting, for a browser of its own: a coarse primary pointer
    // that takes touch events.
    if (touch && !this.touchBrowser) {
      this.touchBrowser = await this.launch({ 'dom.w3c_touch_events.enabled': 1, 'ui.primaryPointerCapabilities': 1, 'ui.allPointerCapabilities': 1 });
    }
    const raw = await (touch ? this.touchBrowser : this.browser).newPage();
    await raw.setViewport({ ...viewport, ...(touch ? { deviceScaleFactor: 3 } : {}) });
    if (init) await raw.evaluateOnNewDocument(init);
    const page = new PuppeteerPage(raw);
    await page.goto(url);
    return page;
  }
  async stop() {
    await this.touchBrowser?.close();
    await this.browser?.close();
  }
}

class WebKit {
  constructor(work) {
    this.work = work;
    this.lacks = {
      init: 'WebKitWebDriver runs no script before the page\'s',
      touch: 'WebKitWebDriver has no touch screen to drive in WebKitGTK',
      errors: 'WebKitWebDriver reports no uncaught errors of the page',
    };
  }
  async start() {
    const selenium = await import('selenium-webdriver');
    this.By = selenium.By;
    this.Key = selenium.Key;
    // WebKitGTK draws into a display even when driven: an Xvfb of its own, on a free display.
    this.xvfb = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', '1920x1200x24', '-nolisten', 'tcp'], { stdio: ['ignore', 'pipe', 'ignore'] });
    const display = await new Promise((resolve, reject) => {
      this.xvfb.stdout.once('data', (chunk) => resolve(String(chunk).trim()));
      this.xvfb.once('exit', () => reject(new Error('Xvfb ended')));
    });
    const port = await FreePort();
    // A C.UTF-8 session, whose language tag WebKitGTK gives the page as C.
    const env = { ...process.env, DISPLAY: `:${display}`, LANG: 'C.UTF-8' };
    for (const name of ['LC_ALL', 'LC_MESSAGES', 'LANGUAGE']) delete env[name];
    this.server = spawn(kEngines.webkit.binary, [`--port=${port}`], { stdio: 'ignore', env });
    for (let i = 0; ; i++) {
      try {
        this.driver = await new selenium.Builder()
          .usingServer(`http://127.0.0.1:${port}`)
          .withCapabilities({ browserName: 'MiniBrowser', 'webkitgtk:browserOptions': { args: ['--automation'] } })
          .build();
        break;
      } catch (e) {
        if (i > 50) throw e;
        await sleep(100);
      }
    }
    // The window's frame around its viewport, for setting the viewport's size.
    const rect = await this.driver.manage().window().getRect();
    const inner = await this.driver.executeScript('return [innerWidth, innerHeight]');
    this.frame = { width: rect.width - inner[0], height: rect.height - inner[1] };
  }
  async open(url, { viewport = { width: 1600, height: 1000 } } = {}) {
    await this.driver.manage().window().setRect({ x: 0, y: 0, width: viewport.width + this.frame.width, height: viewport.height + this.frame.height });
    const page = new SeleniumPage(this);
    await page.goto(url);
    return page;
  }
  async stop() {
    await this.driver?.quit().catch(() => {});
    this.server?.kill('SIGTERM');
    this.xvfb?.kill('SIGTERM');
  }
}

export async function StartEngine(name, work) {
  const engine = new { chromium: Chromium, firefox: Firefox, webkit: WebKit }[name](work);
  engine.name = name;
  engine.title = kEngines[name].title;
  await engine.start();
  return engine;
}

// Reads a file as the page's Save hands it to the browser (a download of a blob), in the page
// itself, so that every engine gives it the same way.
export async function SaveFromPage(page, click) {
  await page.evaluate(() => {
    window.tavoSaved = null;
    const own = HTMLAnchorElement.prototype.click;
    HTMLAnchorElement.prototype.click = function () {
      HTMLAnchorElement.prototype.click = own;
      const name = this.download;
      fetch(this.href)
        .then((r) => r.arrayBuffer())
        .then((b) => {
          let text = '';
          for (const byte of new Uint8Array(b)) text += String.fromCharCode(byte);
          window.tavoSaved = { name, text };
        });
    };
  });
  await click();
  await page.waitFor(() => window.tavoSaved !== null);
  return page.evaluate(() => window.tavoSaved);
}

// Serves the folder `dir` (web/serve.mjs) on a free port of 127.0.0.1: its address, and how to
// stop it.
export async function ServeFolder(dir) {
  const serve = join(dirname(fileURLToPath(import.meta.url)), '../serve.mjs');
  const server = spawn(process.execPath, [serve, dir, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const address = await new Promise((resolve, reject) => {
    server.stdout.on('data', (chunk) => {
      const found = /http:\/\/[0-9.:]+\//.exec(String(chunk));
      if (found) resolve(found[0]);
    });
    server.on('exit', () => reject(new Error('the server ended')));
  });
  return { address, stop: () => server.kill('SIGTERM') };
}
