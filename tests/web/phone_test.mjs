// The browser build on a phone's terms, in headless Chromium at 390 x 844
// with a device pixel ratio of 3 and touch: the query options the page reads
// and warns about; sound after one touch under the browser's default autoplay
// policy; saves whose copies to the browser's storage never answer, then go
// through once it answers again (and survive a reload); a second tab that says the game is
// open elsewhere and takes over when the first closes; the back gesture kept
// in the game; the hint on a phone held sideways; a lost WebGL context that
// offers a reload; the files served compressed, the manifest, and a reload
// with the network off that reaches the game; the heaviest level's frame
// rate (printed); and a
// three-minute autoplay session whose wasm heap stays flat. Screenshots go to
// the out folder.
//   node phone_test.mjs URL OUTDIR HEAVIEST_ROW [SESSION_SECONDS]
import fs from 'node:fs';
import path from 'node:path';
import {launch} from './chromium.mjs';

const [base, out, heaviest, sessionArg = '180'] = process.argv.slice(2);
if (!base || !out || heaviest === undefined) {
  console.error('usage: node phone_test.mjs URL OUTDIR HEAVIEST_ROW [SESSION_SECONDS]');
  process.exit(2);
}
fs.mkdirSync(out, {recursive: true});
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const log = (text) => console.log(`phone-test: ${text}`);
const phone = {width: 390, height: 844, deviceScaleFactor: 3, hasTouch: true, isMobile: true};
const origin = new URL(base).origin;
let failed = false;
const check = (ok, what) => {
  log(`${ok ? 'ok' : 'FAIL'}: ${what}`);
  if (!ok) failed = true;
};

/// A page whose console lines are kept, with a wait for a line.
async function open(browser, url, viewport = phone, before = () => {}) {
  const page = await browser.newPage();
  before(page);
  await page.setViewport(viewport);
  const lines = [];
  const waiters = [];
  page.on('console', (m) => {
    const text = m.text();
    lines.push(text);
    for (let i = waiters.length - 1; i >= 0; --i)
      if (waiters[i].pattern.test(text)) waiters.splice(i, 1)[0].resolve(text);
  });
  page.on('pageerror', (e) => { log(`page error: ${e.message}`); failed = true; });
  const waitFor = (pattern, ms, from = 0) => new Promise((resolve, reject) => {
    const found = lines.slice(from).find((l) => pattern.test(l));
    if (found) return resolve(found);
    const timer = setTimeout(() => reject(new Error(`no line like ${pattern} in ${ms} ms`)), ms);
    waiters.push({pattern, resolve: (l) => { clearTimeout(timer); resolve(l); }});
  });
  await page.goto(url);
  return {page, lines, waitFor};
}

const shotOf = (page, name) => page.screenshot({path: path.join(out, name)});
const tap = async (page, x, y) => {
  await page.touchscreen.touchStart(x, y);
  await sleep(60);
  await page.touchscreen.touchEnd();
};

async function options(browser) {
  const {page, lines, waitFor} =
      await open(browser, `${base}?bogus=1&level=2&level=5&seed=${'9'.repeat(300)}&debug`);
  await waitFor(/^crumble: ready/, 60000);
  await sleep(1500);
  check(lines.some((l) => /does not read the option "bogus"/.test(l)), 'an unknown option is named');
  check(lines.some((l) => /"level" is given twice; the first is used/.test(l)), 'a repeated option is named');
  const long = lines.find((l) => /"seed" wants a whole number/.test(l)) || '';
  check(long !== '' && long.length < 200, 'a refused value is echoed cut');
  check(lines.some((l) => /taken: --level 2 --debug/.test(l)), 'the page says what it took');
  await shotOf(page, 'debug-overlay.png');
  await page.close();
}

async function sound() {
  const browser = await launch({defaultAutoplay: true});
  try {
    const {page, waitFor} = await open(browser, base);
    await waitFor(/^crumble: ready/, 60000);
    const state = () => page.evaluate(() => Module.SDL2?.audioContext?.state ?? 'none');
    const before = await state();
    await tap(page, 195, 600);
    await sleep(800);
    const after = await state();
    check(after === 'running', `sound runs after one touch (${before} before, ${after} after)`);
  } finally {
    await browser.close();
  }
}

async function offline() {
  const browser = await launch();
  try {
    const encodings = {};
    const {page, lines, waitFor} = await open(browser, base, phone, (p) => p.on('response', (r) => {
      const name = new URL(r.url()).pathname.split('/').pop();
      if (!r.fromServiceWorker()) encodings[name] = r.headers()['content-encoding'] || 'none';
    }));
    await waitFor(/^crumble: ready/, 60000);
    await waitFor(/^crumble: kept for playing offline/, 60000);
    const sent = ['crumble.js', 'crumble.wasm', 'crumble.data'].map((f) => `${f} ${encodings[f]}`).join(', ');
    check(['crumble.js', 'crumble.wasm', 'crumble.data'].every((f) => encodings[f] === 'br'),
          `the files come compressed (${sent})`);
    const manifest = await page.evaluate(async () => {
      const link = document.querySelector('link[rel=manifest]');
      const m = await (await fetch(link.href)).json();
      return `${m.display} ${m.orientation} ${m.icons.map((i) => i.sizes).join(' ')}`;
    });
    check(manifest === 'standalone portrait 192x192 512x512', `the page names its manifest (${manifest})`);
    await page.setOfflineMode(true);
    const from = lines.length;
    await page.reload();
    await waitFor(/^crumble: ready/, 60000, from);
    await sleep(1000);
    await shotOf(page, 'offline.png');
    const caches = await page.evaluate(async () => (await caches.keys()).join(' '));
    check(/^crumble-[0-9a-f]{16}$/.test(caches), `a reload with the network off reaches the game (cache ${caches})`);
    await page.setOfflineMode(false);
    await page.close();
  } finally {
    await browser.close();
  }
}

async function storage(browser) {
  const {page, lines, waitFor} = await open(browser, `${base}?autoplay&levels=2&seed=2`);
  await waitFor(/^crumble: ready/, 60000);
  // The storage stops answering, as IndexedDB does after a failed transaction
  // (a full quota): copies to it never call back.
  await page.evaluate(() => {
    window.realSyncfs = FS.syncfs;
    FS.syncfs = (populate, done) => (populate ? window.realSyncfs(populate, done) : undefined);
  });
  await waitFor(/the save could not be stored: the browser's storage did not answer/, 60000);
  await waitFor(/Progress cannot be stored in the browser/, 10000);
  await sleep(300);
  await shotOf(page, 'storage-failing.png');
  check(true, 'a copy that never answers is given up, said on the console and to the player');
  const from = lines.length;
  await page.evaluate(() => { FS.syncfs = window.realSyncfs; });
  await waitFor(/saved to the browser's storage/, 90000, from);
  check(true, 'once the storage answers again, the retry saves');
  await waitFor(/^crumble: autoplay finished/, 120000);
  await sleep(3000);
  const before = lines.length;
  await page.goto(base);
  const shown = await waitFor(/^crumble: the HUD shows level (\d+)$/, 60000, before);
  check(/level 3$/.test(shown), `after a reload the progress is there (${shown})`);
  await page.close();
}

async function tabs(browser) {
  const first = await open(browser, base);
  await first.waitFor(/^crumble: ready/, 60000);
  const second = await open(browser, base);
  await second.waitFor(/the game is open in another tab/, 30000);
  await second.waitFor(/^crumble: ready/, 60000);
  await sleep(1000);
  const text = await second.page.$eval('#message', (e) => getComputedStyle(e).display + ' ' + e.textContent);
  check(/^block .*open in another tab/.test(text), 'the second tab says the game is open elsewhere');
  await shotOf(second.page, 'second-tab.png');
  const from = second.lines.length;
  await first.page.close();
  await second.waitFor(/^crumble: the page reads/, 30000, from);
  await second.waitFor(/^crumble: ready/, 60000, from);
  await sleep(500);
  const after = await second.page.$eval('#message', (e) => getComputedStyle(e).display);
  check(after === 'none', 'it takes over when the first tab closes');

  // The back gesture: still the game, and the game heard its back key.
  const url = second.page.url();
  await second.page.goBack();
  await sleep(1500);
  check(second.page.url() === url, 'the back gesture keeps the page');
  await shotOf(second.page, 'after-back.png');

  // Sideways: the hint to turn the phone.
  await second.page.setViewport({...phone, width: 844, height: 390});
  await sleep(800);
  const rotate = await second.page.$eval('#rotate', (e) => getComputedStyle(e).display);
  check(rotate === 'flex', 'a phone held sideways is asked to turn upright');
  await shotOf(second.page, 'landscape.png');
  await second.page.setViewport(phone);

  // A lost context: the message with its reload button.
  await second.page.evaluate(() =>
    document.getElementById('canvas').getContext('webgl2').getExtension('WEBGL_lose_context').loseContext());
  await sleep(800);
  const lost = await second.page.$eval('#message', (e) => getComputedStyle(e).display + ' ' + e.textContent);
  check(/^block .*graphics were lost.*Reload/.test(lost), 'a lost WebGL context offers a reload');
  await shotOf(second.page, 'context-lost.png');
  await second.page.close();
}

async function frameRate(browser) {
  const {page, lines, waitFor} = await open(browser, `${base}?level=${heaviest}&autoplay`);
  await waitFor(/^crumble: ready/, 60000);
  const ready = lines.find((l) => /^crumble: ready/.test(l));
  await sleep(20000);
  const fps = lines.filter((l) => /^crumble: frame \d+/.test(l));
  log(`heaviest level (row ${heaviest}) at 390x844 x3, ${ready.replace(/^crumble: /, '')}`);
  for (const l of fps) log(`  ${l.replace(/^crumble: /, '')}`);
  await shotOf(page, 'heaviest.png');
  await page.close();
}

async function session(browser, seconds) {
  const {page, lines, waitFor} = await open(browser, `${base}?autoplay&seed=3`);
  await waitFor(/^crumble: ready/, 60000);
  const heap = () => page.evaluate(() => HEAP8.length);
  await sleep(20000);
  const early = await heap();
  await sleep((seconds - 20) * 1000);
  const late = await heap();
  const frames = lines.filter((l) => /^crumble: frame \d+/.test(l));
  const last = frames.pop() || '';
  log(`session: ${seconds} s, heap ${(early / 2 ** 20).toFixed(0)} MB at 20 s, ` +
      `${(late / 2 ** 20).toFixed(0)} MB at the end; ${last.replace(/^crumble: /, '')}`);
  check(late <= early * 1.25, 'the wasm heap stays flat through the session');
  const fps = Number((/([\d.]+) fps/.exec(last) || [0, 0])[1]);
  check(fps > 20, 'the game still runs at the end of the session');
  await page.close();
}

const browser = await launch();
try {
  await options(browser);
  await sound();
  await offline();
  await storage(browser);
  await tabs(browser);
  await frameRate(browser);
  await session(browser, Number(sessionArg));
} catch (e) {
  log(`FAIL: ${e.message}`);
  failed = true;
} finally {
  await browser.close();
}
if (failed) process.exit(1);
log('passed');
