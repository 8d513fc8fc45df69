// What a frame costs the browser: opens a page in headless Chromium (WebGL 2
// on SwiftShader) at a phone's size, lets it run, then counts its frames for
// SECONDS and records a short trace of the GPU process. Headless Chromium
// reads every composited frame back to memory, and that read waits for the
// software rasteriser to finish all the frame's drawing, the page's and the
// compositor's, on the GPU process's main thread; the time in that wait is
// the rasteriser's share of the frame, the rest of the thread's busy time
// is decoding and submitting commands. One line:
//   frame_cost: LABEL (WxH buffer): F fps; GPU thread busy B ms a frame, of it R ms waiting for the rasteriser
//   node frame_cost.mjs LABEL URL [SECONDS] [WIDTHxHEIGHTxRATIO]
import {launch} from '../../tests/web/chromium.mjs';

const [label, url, seconds = '10', size = '390x844x3'] = process.argv.slice(2);
if (!url) {
  console.error('usage: node frame_cost.mjs LABEL URL [SECONDS] [WIDTHxHEIGHTxRATIO]');
  process.exit(2);
}
const [w, h, ratio] = size.split('x').map(Number);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const browser = await launch();
try {
  const page = await browser.newPage();
  await page.setViewport({width: w, height: h, deviceScaleFactor: ratio, hasTouch: true, isMobile: true});
  // The ready line names the drawing buffer, so the floor's and the game's can be compared.
  let view = '';  // the game's last word on its 3D view's size
  const ready = new Promise((resolve) => {
    page.on('console', (m) => {
      const size = /^(?:crumble|floor): ready \((\d+x\d+) pixels\)/.exec(m.text());
      if (size) resolve(size[1]);
      const drawn = /^crumble: the 3D view is drawn at (\d+x\d+) .*\(([\d.]+) pixels per CSS pixel/.exec(m.text());
      if (drawn) view = `, 3D view ${drawn[1]} (${drawn[2]} per CSS pixel)`;
    });
  });
  await page.goto(url);
  const buffer = await Promise.race([ready, sleep(30000).then(() => null)]);
  if (!buffer) console.log(`frame_cost: ${label}: no ready line from the page in 30 s; measuring anyway`);
  await sleep(3000);  // past the first frames' shader compiles

  const fps = await page.evaluate(async (ms) => {
    let n = 0, on = true;
    const count = () => { ++n; if (on) requestAnimationFrame(count); };
    requestAnimationFrame(count);
    await new Promise((r) => setTimeout(r, ms));
    on = false;
    return (n * 1000) / ms;
  }, Number(seconds) * 1000);

  await page.tracing.start({categories: ['gpu', 'gpu.angle', 'viz']});
  await sleep(3000);
  const trace = JSON.parse((await page.tracing.stop()).toString());
  const events = Array.isArray(trace) ? trace : trace.traceEvents;
  // The GPU process is the one whose main thread runs the compositor's swaps.
  const swaps = events.filter((e) => e.ph === 'X' && e.name === 'SkiaOutputSurfaceImplOnGpu::SwapBuffers');
  if (!swaps.length) {
    console.log(`frame_cost: ${label} (${buffer ?? '?'}${view}): ${fps.toFixed(1)} fps; this Chromium's trace has no compositor swaps to time`);
  } else {
    const {pid, tid} = swaps[0];
    const onThread = events.filter((e) => e.ph === 'X' && e.pid === pid && e.tid === tid);
    const sum = (name) => onThread.filter((e) => e.name === name).reduce((t, e) => t + e.dur, 0) / 1000;
    const busy = sum('Scheduler::RunTask'), waiting = sum('ContextVk::finishImpl');
    const n = swaps.length;
    console.log(`frame_cost: ${label} (${buffer ?? '?'}${view}): ${fps.toFixed(1)} fps; GPU thread busy ${(busy / n).toFixed(1)} ms a frame, ` +
                `of it ${(waiting / n).toFixed(1)} ms waiting for the rasteriser (${n} frames traced)`);
  }
} finally {
  await browser.close();
}
