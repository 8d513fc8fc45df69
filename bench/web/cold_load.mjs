// The browser build's load over a slow phone link: Chromium's network
// emulation (1.6 Mbit/s down, 750 kbit/s up, 150 ms latency), a fresh
// profile for each cold load, then a warm load in the same browser.
// Prints the time from the navigation to the game's first frame and the
// bytes that came over the network.
//   node cold_load.mjs URL [RUNS]
import {launch} from '../../tests/web/chromium.mjs';

const [url, runsArg = '3'] = process.argv.slice(2);
if (!url) {
  console.error('usage: node cold_load.mjs URL [RUNS]');
  process.exit(2);
}
const link = {latency: 150, download: 1.6e6 / 8, upload: 750e3 / 8};

async function load(page, client) {
  let bytes = 0;
  const count = (e) => { bytes += e.encodedDataLength; };
  client.on('Network.loadingFinished', count);
  const ready = new Promise((resolve) => {
    const seen = (m) => {
      if (/^crumble: ready/.test(m.text())) { page.off('console', seen); resolve(); }
    };
    page.on('console', seen);
  });
  const began = Date.now();
  await page.goto(url, {waitUntil: 'domcontentloaded'});
  await ready;
  const ms = Date.now() - began;
  client.off('Network.loadingFinished', count);
  return {ms, bytes};
}

const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const cold = [], warm = [];
for (let i = 0; i < Number(runsArg); ++i) {
  const browser = await launch();
  try {
    const page = await browser.newPage();
    const client = await page.target().createCDPSession();
    await client.send('Network.enable');
    await page.emulateNetworkConditions(link);
    cold.push(await load(page, client));
    await new Promise((r) => setTimeout(r, 3000));  // a service worker, if any, settles
    warm.push(await load(page, client));
  } finally {
    await browser.close();
  }
}
const say = (what, runs) => console.log(
    `cold-load: ${what}: median ${(median(runs.map((r) => r.ms)) / 1000).toFixed(1)} s ` +
    `(${runs.map((r) => (r.ms / 1000).toFixed(1)).join(', ')}), ` +
    `${(median(runs.map((r) => r.bytes)) / 1e6).toFixed(2)} MB over the network`);
say('cold', cold);
say('warm', warm);
