// The browser build's frame rate in headless Chromium (WebGL 2 on
// SwiftShader): opens the page with the given query (say ?level=24&autoplay
// for the heaviest tower knocked over by the autoplay player) and prints the
// page's frame lines (every 300 frames) for the given number of seconds.
//   node frame_rate.mjs URL [SECONDS]
import {H, W, launch} from './chromium.mjs';

const [url, seconds = '30'] = process.argv.slice(2);
if (!url) {
  console.error('usage: node frame_rate.mjs URL [SECONDS]');
  process.exit(2);
}
const browser = await launch();
const page = await browser.newPage();
await page.setViewport({width: W, height: H, deviceScaleFactor: 1});
page.on('console', (m) => {
  if (/^crumble: (frame|ready|OpenGL)/.test(m.text())) console.log(m.text());
});
await page.goto(url);
await new Promise((r) => setTimeout(r, Number(seconds) * 1000));
await browser.close();
