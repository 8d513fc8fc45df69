// The browser build's frame rate in headless Chromium (WebGL 2 on
// SwiftShader): opens the page with the given query (say ?level=24&autoplay
// for the heaviest tower knocked over by the autoplay player) and prints the
// page's frame lines (every 300 frames) for the given number of seconds, at
// the game's portrait size or at a phone's (say 390x844x3: CSS pixels and
// the device pixel ratio, with touch).
//   node frame_rate.mjs URL [SECONDS] [WIDTHxHEIGHTxRATIO]
import {H, W, launch} from './chromium.mjs';

const [url, seconds = '30', size] = process.argv.slice(2);
if (!url) {
  console.error('usage: node frame_rate.mjs URL [SECONDS] [WIDTHxHEIGHTxRATIO]');
  process.exit(2);
}
const browser = await launch();
const page = await browser.newPage();
const [w, h, ratio] = size ? size.split('x').map(Number) : [W, H, 1];
await page.setViewport({width: w, height: h, deviceScaleFactor: ratio, hasTouch: !!size, isMobile: !!size});
page.on('console', (m) => {
  if (/^crumble: (frame|ready|OpenGL)/.test(m.text())) console.log(m.text());
});
await page.goto(url);
await new Promise((r) => setTimeout(r, Number(seconds) * 1000));
await browser.close();
