// Plays the browser build in headless Chromium as a player would: loads the
// page, waits for the game's ready line, checks that a two-finger drag fires
// nothing, plays level 1 by one-finger touch drags until
// the HUD moves on to level 2, takes the archive out of the page's storage,
// reloads and checks that the HUD shows level 2. Writes screenshots of the
// first level, the result panel and the reloaded page into the out folder.
//   node browser_test.mjs URL OUTDIR
import fs from 'node:fs';
import path from 'node:path';
import {PNG} from 'pngjs';
import {H, W, launch} from './chromium.mjs';

const [url, out] = process.argv.slice(2);
if (!url || !out) {
  console.error('usage: node browser_test.mjs URL OUTDIR');
  process.exit(2);
}
fs.mkdirSync(out, {recursive: true});
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const log = (text) => console.log(`browser-test: ${text}`);

const browser = await launch();

let failed = false;
const lines = [];
const waiters = [];
function waitForLine(pattern, ms, from = 0) {
  return new Promise((resolve, reject) => {
    const found = lines.slice(from).find((l) => pattern.test(l));
    if (found) return resolve(found);
    const timer = setTimeout(() => reject(new Error(`no line like ${pattern} in ${ms} ms`)), ms);
    waiters.push({pattern, resolve: (l) => { clearTimeout(timer); resolve(l); }});
  });
}

try {
  const page = await browser.newPage();
  await page.setViewport({width: W, height: H, deviceScaleFactor: 1, hasTouch: true});
  page.on('console', (m) => {
    const text = m.text();
    lines.push(text);
    if (/^crumble:|error|\[error\]/i.test(text)) console.log(`  page: ${text}`);
    for (let i = waiters.length - 1; i >= 0; --i)
      if (waiters[i].pattern.test(text)) waiters.splice(i, 1)[0].resolve(text);
  });
  page.on('pageerror', (e) => { console.log(`  page error: ${e.message}`); failed = true; });

  const began = Date.now();
  await page.goto(url);
  await waitForLine(/^crumble: ready/, 60000);
  log(`ready after ${Date.now() - began} ms`);
  await waitForLine(/^crumble: the HUD shows level 1$/, 10000);
  await sleep(2500);  // the tower rises and settles
  await page.screenshot({path: path.join(out, 'level1.png')});

  // Two fingers at once aim nothing: a two-finger drag across the tower fires no shot.
  const standing = findTower(PNG.sync.read(await page.screenshot()));
  if (!standing) throw new Error('no tower found on level 1');
  const cdp = await page.target().createCDPSession();
  const two = (dy) => [{x: standing.x + W / 5, y: standing.y + 180 - dy, id: 1},
                       {x: 60, y: H * 0.5 - dy, id: 2}];
  await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: two(0)});
  for (let i = 1; i <= 6; ++i) {
    await sleep(16);
    await cdp.send('Input.dispatchTouchEvent', {type: 'touchMove', touchPoints: two(30 * i)});
  }
  await cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
  await sleep(3000);
  const after = findTower(PNG.sync.read(await page.screenshot()));
  if (!after || Math.abs(after.n - standing.n) > 0.05 * standing.n)
    throw new Error('a two-finger drag moved the tower (a shot was fired)');
  log('a two-finger drag fired no shot');

  // Aims as the autoplay player does: at the standing tower's bricks, the
  // finger a fifth of the screen to the right of the aim, dragged up into place.
  let shots = 0;
  const wonLine = /^crumble: the HUD shows level 2$/;
  while (!lines.some((l) => wonLine.test(l))) {
    if (++shots > 12) throw new Error('level 1 was not won in 12 shots');
    const shot = PNG.sync.read(await page.screenshot());
    const target = findTower(shot);
    if (!target) {
      await sleep(500);
      continue;
    }
    const x = Math.min(W - 10, target.x + W / 5), y = target.y;
    await page.touchscreen.touchStart(x, y + 180);
    for (let i = 1; i <= 6; ++i) {
      await sleep(16);
      await page.touchscreen.touchMove(x, y + 180 - 30 * i);
    }
    await sleep(100);  // the preview line
    await page.touchscreen.touchEnd();
    log(`shot ${shots} at (${target.x.toFixed(0)}, ${target.y.toFixed(0)})`);
    await sleep(3500);  // the ball's flight and the tower's fall
  }
  log(`level 1 won in ${shots} shots`);
  await waitForLine(/saved to the browser's storage/, 10000, lines.findIndex((l) => wonLine.test(l)));
  await sleep(3000);  // the result panel comes in
  await page.screenshot({path: path.join(out, 'result.png')});

  // The archive as the browser stored it, for the desktop tools to read.
  const account = await page.evaluate(() => Array.from(FS.readFile('/save/Save/Account.dat')));
  fs.mkdirSync(path.join(out, 'data', 'Save'), {recursive: true});
  fs.writeFileSync(path.join(out, 'data', 'Save', 'Account.dat'), Buffer.from(account));

  const before = lines.length;
  await page.reload();
  await waitForLine(/^crumble: ready/, 60000, before);
  const shown = await waitForLine(/^crumble: the HUD shows level/, 10000, before);
  if (!/level 2$/.test(shown)) throw new Error(`after the reload: "${shown}", not level 2`);
  log('after the reload the HUD shows level 2');
  // The preferences came back from storage too: this is the second launch.
  const prefs = await page.evaluate(() =>
    JSON.parse(FS.readFile('/save/prefs.json', {encoding: 'utf8'})));
  if (prefs.StartUp?.value !== 2)
    throw new Error(`after the reload the launch count is ${JSON.stringify(prefs.StartUp)}, not 2`);
  log('and the preferences count the second launch');
  await sleep(2500);
  await page.screenshot({path: path.join(out, 'level2.png')});
  const fps = lines.filter((l) => /fps/.test(l)).pop();
  if (fps) log(`frame rate: ${fps.replace(/^crumble: /, '')}`);
} catch (e) {
  console.log(`browser-test: FAIL: ${e.message}`);
  failed = true;
} finally {
  await browser.close();
}
fs.writeFileSync(path.join(out, 'console.txt'), lines.join('\n') + '\n');
if (failed) process.exit(1);
log('passed');

/// The middle of the red bricks that still stand (between the HUD and the
/// ground's front edge, away from the buttons at the right), or null.
function findTower(png) {
  let n = 0, sx = 0, minY = H, maxY = 0;
  const xs = [];
  for (let y = Math.floor(H * 0.2); y < H * 0.62; y += 2)
    for (let x = 0; x < W * 0.78; x += 2) {
      const i = (y * png.width + x) * 4;
      const r = png.data[i], g = png.data[i + 1], b = png.data[i + 2];
      if (r > 70 && r > 2 * g && r > 2 * b) {
        ++n; sx += x; xs.push(x);
        minY = Math.min(minY, y); maxY = Math.max(maxY, y);
      }
    }
  if (n < 30) return null;
  xs.sort((a, b) => a - b);
  return {x: xs[xs.length >> 1], y: minY + 0.6 * (maxY - minY), n};
}
