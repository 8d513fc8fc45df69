// The browser build on a phone's terms, in headless Chromium at 390 x 844
// with a device pixel ratio of 3 and touch: the query options the page reads
// and refuses, one verdict each; each file's download failing (and one that
// stops) said with a Retry that works, and progress shown meanwhile; sound
// after one touch under the browser's default autoplay policy, suspended
// with the game paused while the page is hidden or frozen; saves whose
// copies to the browser's storage never answer, then go through once it
// answers again (and survive a reload); a second tab that does not play
// until "Play here" takes the save over, with both tabs' progress kept; the
// back gesture over each panel and, at the bare level, leaving the page;
// the hint on a phone held sideways; lost WebGL contexts that come back and
// draw again, and one that stays lost said; the files served compressed,
// the manifest, and a reload with the network off that reaches the game;
// a shared tower's link played and a damaged one named, the saved campaign
// untouched; the workshop by touch (placed, turned, undone, shared) and its link played
// in a fresh browser; the heaviest level's frame rate (printed); and a three-minute autoplay
// session whose wasm heap stays flat. Screenshots go to the out folder.
//   node phone_test.mjs URL OUTDIR HEAVIEST_ROW [SESSION_SECONDS]
import fs from 'node:fs';
import path from 'node:path';
import {PNG} from 'pngjs';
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
async function open(browser, url, viewport = phone, before = async () => {}) {
  const page = await browser.newPage();
  await before(page);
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
  // A graphics object used in a context it does not belong to.
  page.on('console', (m) => {
    if (/does not belong to this context/.test(m.text())) {
      log(`FAIL: ${m.text()}`);
      failed = true;
    }
  });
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
  const long = lines.find((l) => /the option "seed" is refused/.test(l)) || '';
  check(long !== '' && long.length < 250, `a refused value is echoed cut (${long.length} characters)`);
  check(lines.some((l) => /taken: --level 2 --debug/.test(l)), 'the page says what it took');
  await shotOf(page, 'debug-overlay.png');
  await page.close();
  // Names a JavaScript object has of its own, and numbers past what the game
  // takes: each is refused on its own, and the rest of the query still holds.
  const cases = [
    ['__proto__=&autoplay', /does not read the option "__proto__"/, '--autoplay'],
    ['constructor=&toString=&debug', /does not read the option "toString"/, '--debug'],
    ['level=9999999999&autoplay', /the option "level" is refused/, '--autoplay'],
    ['seed=4294967296&autoplay', /the option "seed" is refused/, '--autoplay'],
  ];
  for (const [query, refused, taken] of cases) {
    const {page: p, lines: l, waitFor: w} = await open(browser, `${base}?${query}`);
    const said = await w(/^crumble: the page reads .*; taken: /, 60000);
    await w(/^crumble: ready/, 60000);
    check(l.some((x) => refused.test(x)) && said.endsWith(`taken: ${taken}`),
          `?${query}: refused alone, ${said.replace(/^.*taken: /, 'taken: ')}`);
    await p.close();
  }
  // ?give-up is taken and kept to: level 10 is not won in one shot.
  const {page: g, waitFor: gw} = await open(browser, `${base}?level=9&autoplay&give-up=1&seed=1`);
  const given = await gw(/^level\s+\d+\s+row\s+9\s+(shots|not won)/, 120000).catch(() => 'no line');
  check(/not won in 1 shots/.test(given), `?give-up=1 ends the built-in player's run (${given})`);
  await g.close();
}

/// The message box's text and its box in CSS pixels, or null when hidden.
const messageOf = (page) => page.$eval('#message', (e) => {
  if (getComputedStyle(e).display === 'none') return null;
  const r = e.getBoundingClientRect();
  return {text: e.textContent, top: r.top, bottom: r.bottom};
});
/// Taps the message's button.
const tapMessageButton = async (page) => {
  const box = await page.$eval('#message button', (b) => {
    const r = b.getBoundingClientRect();
    return {x: r.x + r.width / 2, y: r.y + r.height / 2, w: r.width, h: r.height};
  });
  await tap(page, box.x, box.y);
  return box;
};

async function downloads(browser) {
  // Each file fails once (the connection drops); the content package also
  // stops halfway through a slow network. The Retry then loads the game.
  const cases = [['crumble.wasm', 'fail'], ['crumble.data', 'fail'], ['crumble.js', 'fail'],
                 ['crumble.data', 'stall']];
  for (const [file, how] of cases) {
    const context = await browser.createIncognitoBrowserContext();
    let blocking = true;
    const {page, lines, waitFor} = await open(context, base, phone, async (p) => {
      const cdp = await p.target().createCDPSession();
      await cdp.send('Fetch.enable', {patterns: [{urlPattern: `*/${file}`}]});
      cdp.on('Fetch.requestPaused', (e) => {
        if (!blocking) cdp.send('Fetch.continueRequest', {requestId: e.requestId}).catch(() => {});
        else if (how === 'fail')
          cdp.send('Fetch.failRequest', {requestId: e.requestId, errorReason: 'ConnectionReset'}).catch(() => {});
        // 'stall': the request is held and never answered
      });
      if (how === 'stall') {
        await cdp.send('Network.enable');
        await cdp.send('Network.emulateNetworkConditions',
                       {offline: false, latency: 40, downloadThroughput: 150 * 1024, uploadThroughput: -1});
        p.crumbleCdp = cdp;
      }
    });
    let progress = [];
    if (how === 'stall') {
      for (let i = 0; i < 8; ++i) {
        await sleep(500);
        progress.push(await page.$eval('#status', (e) => e.textContent));
      }
      const percents = [...new Set(progress.map((t) => (/(\d+) %/.exec(t) || [])[1]).filter(Boolean))];
      check(percents.length >= 2, `a slow download shows its progress (${percents.join(', ')} %)`);
    }
    await waitFor(/^crumble: the game could not be loaded/, how === 'stall' ? 45000 : 30000);
    await sleep(how === 'stall' ? 500 : 3000);  // the other file goes on arriving
    const said = await messageOf(page);
    const status = await page.$eval('#status', (e) => e.textContent);
    check(said && said.text.includes(file) && /Check the connection and try again\.Retry$/.test(said.text) &&
              !/Loading/.test(status),
          `${file} ${how === 'fail' ? 'failing' : 'stopping'}: "${said && said.text}" stays`);
    await shotOf(page, `download-${how}-${file.replace('.', '-')}.png`);
    blocking = false;
    if (page.crumbleCdp)
      await page.crumbleCdp.send('Network.emulateNetworkConditions',
                                 {offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1});
    const from = lines.length;
    const button = await tapMessageButton(page);
    await waitFor(/^crumble: ready/, 60000, from);
    check(button.w >= 44 && button.h >= 44, `Retry (${button.w.toFixed(0)}x${button.h.toFixed(0)} CSS px) loads the game`);
    await context.close();
  }
}

async function sound() {
  const browser = await launch({defaultAutoplay: true});
  try {
    const {page, waitFor} = await open(browser, base);
    await waitFor(/^crumble: ready/, 60000);
    // The sound device is opened by the first gesture.
    const state = () => page.evaluate(() => Module.SDL2?.audioContext?.state ?? 'none');
    const before = await state();
    await tap(page, 195, 600);
    await sleep(800);
    const after = await state();
    check(after === 'running', `sound runs after one touch (${before} before, ${after} after)`);
    await page.close();
    await hidden(browser);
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
  // Each tab wins a level of its own; the save follows whichever plays.
  const context = await browser.createIncognitoBrowserContext();
  const url = `${base}?autoplay&levels=1`;
  const first = await open(context, url);
  await first.waitFor(/^crumble: autoplay finished/, 90000);
  await first.waitFor(/^crumble: the account is at level 1$/, 10000);
  const second = await open(context, url);
  await second.waitFor(/the game is open in another tab; this one does not play/, 30000);
  await sleep(2000);
  const said = await messageOf(second.page);
  check(said && /open in another tab\.Play here$/.test(said.text) &&
            !second.lines.some((l) => /^crumble: ready/.test(l)),
        `the second tab does not play: "${said && said.text}"`);
  // The HUD's gear and level badges are in the top 110 CSS px, the cannon
  // and the shot buttons below 560.
  check(said && said.top > 110 && said.bottom < 560,
        `its card is clear of the HUD (${said && said.top.toFixed(0)}-${said && said.bottom.toFixed(0)} CSS px)`);
  await shotOf(second.page, 'second-tab.png');
  let from = [first.lines.length, second.lines.length];
  await tapMessageButton(second.page);
  await first.waitFor(/^crumble: handed over to another tab/, 10000, from[0]);
  await second.waitFor(/^crumble: ready/, 60000, from[1]);
  const shown = await second.waitFor(/^crumble: the HUD shows level/, 10000, from[1]);
  check(/level 2$/.test(shown), `"Play here" takes over with the first tab's progress (${shown})`);
  await sleep(1000);
  const left = await messageOf(first.page);
  check(left && /open in another tab\.Play here$/.test(left.text),
        `the first tab stops and says so: "${left && left.text}"`);
  await shotOf(first.page, 'handed-over.png');
  await second.page.bringToFront();  // the screenshot put the first in front: the second paused
  await second.waitFor(/^crumble: autoplay finished/, 90000, from[1]).catch((e) => {
    log(second.lines.slice(-20).join('\n'));
    throw e;
  });
  await second.waitFor(/^crumble: the account is at level 2$/, 10000, from[1]);
  // Back to the first: it starts from what the second tab won.
  from = [first.lines.length, second.lines.length];
  await first.page.bringToFront();
  await tapMessageButton(first.page);
  await second.waitFor(/^crumble: handed over to another tab/, 10000, from[1]);
  const again = await first.waitFor(/^crumble: the HUD shows level/, 60000, from[0]);
  check(/level 3$/.test(again), `taken back, the first tab has the second's level too (${again})`);
  await context.close();
}

async function hidden(browser) {
  // Under the default autoplay policy: sound runs after a touch, stops while
  // another tab is in front or the page is frozen, and comes back.
  const {page, lines, waitFor} = await open(browser, base);
  await waitFor(/^crumble: ready/, 60000);
  const state = () => page.evaluate(() => `${document.visibilityState} ${Module.SDL2?.audioContext?.state}`);
  await tap(page, 195, 600);
  await sleep(800);
  const playing = await state();
  let from = lines.length;
  const other = await browser.newPage();
  await other.bringToFront();
  await waitFor(/^crumble: paused while the page is hidden/, 5000, from);
  await sleep(500);
  const away = await state();
  check(playing === 'visible running' && away === 'hidden suspended',
        `hidden, the sound stops and the game pauses (${playing}, then ${away})`);
  const cdp = await page.target().createCDPSession();
  await cdp.send('Page.setWebLifecycleState', {state: 'frozen'});
  await sleep(1000);
  await cdp.send('Page.setWebLifecycleState', {state: 'active'});
  from = lines.length;
  await page.bringToFront();
  await waitFor(/^crumble: resumed/, 5000, from);
  await sleep(500);
  const back = await state();
  check(back === 'visible running', `shown again (after a freeze), both go on (${back})`);
  // A page that loads behind another starts paused, and plays once shown
  // (a profile of its own: the page above owns this one's save).
  const context = await browser.createIncognitoBrowserContext();
  const front = await context.newPage();
  const behind = await open(context, base, phone, async () => { await front.bringToFront(); });
  await front.bringToFront();
  await behind.waitFor(/^crumble: paused while the page is hidden/, 60000).catch(async (e) => {
    log(`${await behind.page.evaluate(() => document.visibilityState)}: ${behind.lines.slice(-8).join(' | ')}`);
    throw e;
  });
  await sleep(1000);
  const early = behind.lines.some((l) => /^crumble: ready/.test(l));
  await behind.page.bringToFront();
  await behind.waitFor(/^crumble: ready/, 10000);
  check(!early, 'a page loaded behind another starts paused and plays once in front');
  await context.close();
  await other.close();
  await page.close();
}

async function back(browser) {
  // A fresh player: four levels won, the fourth's result panel up.
  const context = await browser.createIncognitoBrowserContext();
  const {page, lines, waitFor} = await open(context, `${base}?autoplay&levels=4&seed=5`);
  await waitFor(/^crumble: autoplay finished/, 200000);
  // Back until it closes the panel (its buttons come in after a moment).
  const backOver = async (panel, name) => {
    await waitFor(new RegExp(`^crumble: on top: ${panel}$`), 15000);
    await sleep(1200);
    await shotOf(page, `panel-${name}.png`);
    for (let i = 0; i < 10; ++i) {
      const from = lines.length;
      await page.evaluate(() => history.back());
      const answer = await waitFor(/^crumble: back (closed|is held)/, 5000, from);
      if (answer.startsWith('crumble: back closed')) {
        check(answer === `crumble: back closed ${panel}`, `back over ${panel}: ${answer.replace(/^crumble: /, '')}`);
        return;
      }
      await sleep(700);
    }
    check(false, `back never closed ${panel}`);
  };
  await backOver('the result panel', 'result');
  await backOver("the new cannon's offer", 'offer');
  await sleep(1500);
  await tap(page, 342, 75);  // the gear
  await backOver('the settings', 'settings');
  await sleep(800);
  await tap(page, 47, 75);  // the cannon: the shop
  await backOver('the shop', 'shop');
  await waitFor(/^crumble: on top: nothing$/, 5000, lines.length - 1);
  check(page.url().startsWith(base), 'the page stays while back closes panels');
  await sleep(800);
  await page.evaluate(() => history.back());
  await sleep(1500);
  check(!page.url().startsWith(base) && lines.some((l) => /back with nothing open: the browser goes back/.test(l)),
        `at the bare level, back leaves the page (${page.url()})`);
  await context.close();
}

async function contexts(browser) {
  const {page, lines, waitFor} = await open(browser, base);
  await waitFor(/^crumble: ready/, 60000);
  await sleep(2500);
  // The browser takes both canvases' contexts and gives them back.
  const lose = (ids) => page.evaluate((ids) => {
    window.lost = window.lost || {};
    for (const id of ids) {
      const ext = document.getElementById(id).getContext('webgl2').getExtension('WEBGL_lose_context');
      window.lost[id] = ext;
      ext.loseContext();
    }
  }, ids);
  const restore = (ids) => page.evaluate((ids) => { for (const id of ids) window.lost[id].restoreContext(); }, ids);
  // The share of pixels that differ from the picture before (the hint's
  // hand moves; a view left blank or black is most of the screen).
  const picture = async () => PNG.sync.read(await page.screenshot());
  const before = await picture();
  const changed = (after) => {
    let n = 0;
    for (let i = 0; i < before.data.length; i += 4 * 7)
      n += Math.abs(before.data[i] - after.data[i]) + Math.abs(before.data[i + 1] - after.data[i + 1]) +
           Math.abs(before.data[i + 2] - after.data[i + 2]) > 60;
    return n / (before.data.length / (4 * 7));
  };
  let from = lines.length;
  await lose(['canvas', 'ui']);
  await sleep(500);
  await restore(['canvas', 'ui']);
  await waitFor(/^crumble: the 3D view's graphics context was restored/, 5000, from);
  await waitFor(/^crumble: the interface's graphics context was restored/, 5000, from);
  await sleep(2500);
  const quiet = await messageOf(page);
  const redrawn = changed(await picture());
  check(quiet === null && redrawn < 0.05,
        `contexts given back at once: the game draws on as before (${(100 * redrawn).toFixed(1)} % of pixels changed), nothing said`);
  await shotOf(page, 'context-restored.png');
  // One that stays lost is said, and whether the progress is saved.
  await lose(['canvas']);
  await sleep(3000);
  const said = await messageOf(page);
  check(said && /graphics were lost.*Your progress is saved\.Reload$/.test(said.text), `one that stays lost is said: "${said && said.text}"`);
  await shotOf(page, 'context-lost.png');
  from = lines.length;
  await restore(['canvas']);
  await waitFor(/^crumble: the 3D view's graphics context was restored/, 5000, from);
  await sleep(1500);
  const late = changed(await picture());
  check((await messageOf(page)) === null && late < 0.05,
        `given back later, the message goes and the game draws (${(100 * late).toFixed(1)} % changed)`);
  await shotOf(page, 'context-restored-late.png');
  await page.close();
}

async function sideways(browser) {
  const {page, waitFor} = await open(browser, base);
  await waitFor(/^crumble: ready/, 60000);
  await page.setViewport({...phone, width: 844, height: 390});
  await sleep(800);
  const rotate = await page.$eval('#rotate', (e) => getComputedStyle(e).display);
  check(rotate === 'flex', 'a phone held sideways is asked to turn upright');
  await shotOf(page, 'landscape.png');
  await page.close();
}

async function frameRate(browser) {
  const {page, lines, waitFor} = await open(browser, `${base}?level=${heaviest}&autoplay`);
  await waitFor(/^crumble: ready/, 60000);
  const ready = lines.find((l) => /^crumble: ready/.test(l));
  await sleep(20000);
  const fps = lines.filter((l) => /^crumble: frame \d+/.test(l));
  log(`heaviest level (row ${heaviest}) at 390x844 x3, ${ready.replace(/^crumble: /, '')}`);
  for (const l of fps) log(`  ${l.replace(/^crumble: /, '')}`);
  // A HUD that does not change is not drawn again (its canvas shows it).
  const kept = fps.map((l) => Number((/kept as it was in (\d+) of/.exec(l) || [0, 0])[1]));
  check(kept.some((k) => k > 0), `an unchanged interface is kept, not drawn again (${kept.join(', ')} frames of 300)`);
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

/// A shared tower's link (?tower=CODE, the code from SHARED_TOWER_CODE): the
/// built-in player beats that tower alone and the saved campaign is where it
/// was; a damaged code is named on screen and the campaign plays.
async function shared(browser) {
  const code = process.env.SHARED_TOWER_CODE;
  if (!code) {
    check(false, 'SHARED_TOWER_CODE is set for the shared tower part');
    return;
  }
  const levelShown = async () => {
    const {page, waitFor} = await open(browser, base);
    const shown = await waitFor(/^crumble: the HUD shows level (\d+)$/, 60000);
    await page.close();
    return shown;
  };
  const before = await levelShown();
  const {page, lines, waitFor} = await open(browser, `${base}?tower=${code}&autoplay&levels=1&seed=3`);
  await waitFor(/^crumble: ready/, 60000);
  await sleep(2500);
  await shotOf(page, 'shared-tower.png');
  await waitFor(/^crumble: autoplay finished/, 120000);
  check(lines.some((l) => /^level\s+1\s+row\s+0\s+shots/.test(l)),
        'the link opens the shared tower and the built-in player beats it');
  await page.close();
  const after = await levelShown();
  check(after === before, `the saved campaign is where it was (${before}; after: ${after})`);
  const bad = code.slice(0, 12) + (code[12] === 'A' ? 'B' : 'A') + code.slice(13);
  const b = await open(browser, `${base}?tower=${bad}`);
  await b.waitFor(/^crumble: ready/, 60000);
  await sleep(1000);
  await shotOf(b.page, 'shared-tower-bad-code.png');
  check(b.lines.some((l) => /This tower code cannot be opened: its checksum does not match/.test(l)),
        'a damaged code is named, and the campaign plays');
  await b.page.close();
}

/// The workshop at a phone's size, by touch: bricks placed on the platform
/// and on each other, one turned, undone and redone, one over the edge shown
/// unstable and deleted, refused a share, proven in workers beside the page,
/// tried with the cannon and beaten, shared; the link opens
/// in a fresh browser (a profile of its own) and the built-in player beats it.
async function workshop(browser) {
  const {page, lines, waitFor} = await open(browser, `${base}?workshop&debug`);
  await waitFor(/^crumble: ready/, 60000);
  await sleep(1500);
  await shotOf(page, 'workshop-open.png');
  // Where the view shows the tower spot and each course (the view keeps its
  // vertical angle, so these are the window's shares of the height), and the
  // buttons (canvas units from a bottom corner; the canvas is 1920 units high).
  const {width, height} = phone;
  const u = height / 1920;
  const left = (x, y) => [x * u, height - y * u], right = (x, y) => [width - x * u, height - y * u];
  const [turn, undo, redo, share] = [right(330, 430), left(100, 260), left(285, 260),
                                     right(145, 260)];
  const at = (share, dx = 0) => [width / 2 + dx * height / 960, share * height];
  for (const y of [562 / 960, 538 / 960, 509 / 960]) {
    await tap(page, ...at(y));
    await sleep(400);
  }
  await shotOf(page, 'workshop-three-bricks.png');
  await tap(page, ...turn);
  await sleep(200);
  await tap(page, ...at(570 / 960, -93));
  await sleep(400);
  await shotOf(page, 'workshop-turned.png');
  await tap(page, ...undo);
  await sleep(300);
  await shotOf(page, 'workshop-undone.png');
  await tap(page, ...redo);
  await sleep(3000);
  // A brick over the top's edge: the watch shows it moving, in red; deleted,
  // the tower stands again.
  await tap(page, ...turn);  // back to bricks along the platform
  await sleep(200);
  const from = lines.length;
  await tap(page, ...at(480 / 960, 29));
  await waitFor(/workshop: [0-9]+ of [0-9]+ blocks move \(red\)/, 30000, from);
  await shotOf(page, 'workshop-unstable.png');
  await tap(page, ...right(105, 430));  // Del
  await sleep(200);
  const deleted = lines.length;
  await tap(page, ...at(468 / 960, 32));
  await sleep(400);
  await shotOf(page, 'workshop-deleted.png');
  await tap(page, ...right(105, 430));  // placing again
  await waitFor(/workshop: [0-9]+ blocks: it stands/, 30000, deleted);
  check(true, 'a brick over the edge shows in red, and once deleted the tower stands');
  await shotOf(page, 'workshop-stands.png');
  // Standing is not enough: shared only once beaten in a try.
  await tap(page, ...share);
  await waitFor(/workshop: Cannot share yet: beat it first/, 60000);
  check(!(await page.evaluate(() => window.crumbleSharedLink || '')),
        'an unbeaten tower is not shared');
  // Prove: the built-in player plays it in workers beside the page, 10
  // seeds under three stocks, and the line gives the figures.
  await tap(page, ...right(500, 1920 - 270));
  const proof = await waitFor(/workshop: proof of .* in ([0-9.]+) s \(([0-9]+) plays, ([0-9]+) games\)/, 180000);
  const proven = await waitFor(/workshop: Level [0-9]+: median .* the curve asks/, 10000);
  check(!/not won/.test(proven), `the page proves the tower (${proof.match(/in ([0-9.]+ s)/)[1]}): ${proven}`);
  await shotOf(page, 'workshop-proven.png');
  await tap(page, ...right(310, 1920 - 270));  // Try
  await waitFor(/workshop: trying/, 30000);
  await sleep(5000);
  await shotOf(page, 'workshop-trying.png');
  // Drags that aim at the tower in the middle of the view (the finger keeps
  // right of its aim), until the try comes back won.
  const drag = async (x, y) => {
    await page.touchscreen.touchStart(x, y + 100);
    for (let k = 1; k <= 6; ++k) {
      await sleep(40);
      await page.touchscreen.touchMove(x, y + 100 - k * 100 / 6);
    }
    await sleep(300);
    await page.touchscreen.touchEnd();
  };
  const aimX = (x) => {  // the finger for an aim at x, as the game offsets it
    const d = Math.floor(width / 5), ease = width - 2 * d;
    return x <= ease - d ? x + d : ease + (x - (ease - d)) / 1.5;
  };
  let beaten = false;
  for (let k = 0; k < 10 && !beaten; ++k) {
    await drag(aimX(width / 2), height * [0.5, 0.52, 0.48][k % 3]);
    if (k === 0) {
      await sleep(400);
      await shotOf(page, 'workshop-try-fired.png');
    }
    beaten = await waitFor(/workshop: Beaten in/, 3000).then(() => true, () => false);
  }
  check(beaten, 'the tower is beaten in a try by touch and the workshop comes back');
  await sleep(2500);
  await shotOf(page, 'workshop-beaten.png');
  await tap(page, ...share);
  let link = '';
  for (let i = 0; i < 60 && !link; ++i) {
    await sleep(500);
    link = await page.evaluate(() => window.crumbleSharedLink || '');
  }
  await shotOf(page, 'workshop-shared.png');
  check(/\?tower=T1\./.test(link), `the workshop shares a link (${link.slice(0, 60)}...)`);
  await page.close();
  if (!link) return;
  const fresh = await launch();
  try {
    const {page: p, lines, waitFor: w} = await open(fresh, `${link}&autoplay&levels=1&seed=3`);
    await w(/^crumble: ready/, 60000);
    await sleep(1500);
    await shotOf(p, 'workshop-link-played.png');
    await w(/^crumble: autoplay finished/, 120000);
    check(lines.some((l) => /^level\s+1\s+row\s+0\s+shots/.test(l)),
          'the link opens the tower in a fresh browser and the built-in player beats it');
  } finally {
    await fresh.close();
  }
}

// PHONE_TEST_ONLY=tabs,back runs those parts alone (while working on them).
const only = (process.env.PHONE_TEST_ONLY || '').split(',').filter(Boolean);
const parts = [['options', options], ['downloads', downloads], ['sound', () => sound()],
               ['offline', () => offline()], ['storage', storage], ['tabs', tabs], ['back', back],
               ['contexts', contexts], ['sideways', sideways], ['shared', shared],
               ['workshop', workshop],
               ['frame-rate', frameRate],
               ['session', (b) => session(b, Number(sessionArg))]];
const browser = await launch();
try {
  for (const [name, part] of parts) if (!only.length || only.includes(name)) await part(browser);
} catch (e) {
  log(`FAIL: ${e.message}`);
  failed = true;
} finally {
  await browser.close();
}
if (failed) process.exit(1);
log('passed');
