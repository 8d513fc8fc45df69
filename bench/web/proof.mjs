// The workshop's proof in the page, as the page runs it: 30 headless plays
// of one tower (ten seeds under three stocks) in web workers, as many at a
// time as the workshop starts (the cores less one, 2 to 8), through the
// page's own Module.childProcess, every play run (a proof runs fewer: a play
// that is another stock's very game is not played again). Prints the wall
// time and the plays' shots.
//   node bench/web/proof.mjs URL CODE
import {launch} from '../../tests/web/chromium.mjs';

const [url, code] = process.argv.slice(2);
const browser = await launch();
try {
  const page = await browser.newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.Module && Module.crumbleStarted, {timeout: 60000});
  const r = await page.evaluate((code) => new Promise((done) => {
    const cp = Module.childProcess;
    const parallel = Math.min(8, Math.max(2, (navigator.hardwareConcurrency || 1) - 1));
    const plays = [];
    for (const stock of ['0,0', '0,2', '3,2'])
      for (let seed = 1; seed <= 10; ++seed) plays.push({stock, seed});
    const began = performance.now();
    const running = new Map(), shots = [];
    let next = 0;
    const tick = () => {
      for (const [id, out] of running) {
        const text = out.text + cp.take(id);
        running.set(id, {text});
        if (cp.status(id) === -1000) continue;
        const m = /shots\s+(\d+)/.exec(text);
        shots.push(m ? Number(m[1]) : -1);
        running.delete(id);
      }
      while (running.size < parallel && next < plays.length) {
        const {stock, seed} = plays[next++];
        running.set(cp.start('crumble.js', ['--headless', '--tower', code, '--autoplay', '--levels', '1',
                                            '--give-up', '30', '--seed', String(seed), '--no-videos',
                                            '--end-at-win', '--stock', stock]), {text: ''});
      }
      if (shots.length === plays.length)
        return done({ms: performance.now() - began, parallel, cores: navigator.hardwareConcurrency, shots});
      setTimeout(tick, 20);
    };
    tick();
  }), code);
  console.log(`web_proof: 30 plays in ${(r.ms / 1000).toFixed(2)} s, ${r.parallel} at a time on ` +
              `${r.cores} cores; shots ${r.shots.join(' ')}`);
} finally {
  await browser.close();
}
