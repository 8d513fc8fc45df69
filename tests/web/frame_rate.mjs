// The browser build's frame rate in headless Chromium (WebGL 2 on
// SwiftShader): opens the page with the given query (say ?level=24&autoplay
// for the heaviest tower knocked over by the autoplay player) and prints the
// page's frame lines (every 300 frames) for the given number of seconds.
//   node frame_rate.mjs URL [SECONDS]
import puppeteer from 'puppeteer-core';

const [url, seconds = '30'] = process.argv.slice(2);
if (!url) {
  console.error('usage: node frame_rate.mjs URL [SECONDS]');
  process.exit(2);
}
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: 'new',
  args: ['--no-sandbox', '--use-gl=angle', '--use-angle=swiftshader',
         '--enable-unsafe-swiftshader', '--autoplay-policy=no-user-gesture-required',
         '--window-size=540,960'],
});
const page = await browser.newPage();
await page.setViewport({width: 540, height: 960, deviceScaleFactor: 1});
page.on('console', (m) => {
  if (/^crumble: (frame|ready|OpenGL)/.test(m.text())) console.log(m.text());
});
await page.goto(url);
await new Promise((r) => setTimeout(r, Number(seconds) * 1000));
await browser.close();
