// Lighthouse (mobile, its default: a mid-range phone on a slow 4G network,
// simulated) against the served page, in the headless Chromium the browser
// tests use. Prints the four scores, and each audit that lost points; exits 1
// when the accessibility, best practices or SEO score is under the floor
// given (90 by default). The performance score follows the machine's speed
// and load (its blocking time is the start's work, four times over): one
// under the floor is said, not failed.
//   node lighthouse.mjs URL [FLOOR]
import fs from 'node:fs';
import os from 'node:os';
import lighthouse from 'lighthouse';
import {launch} from './chromium.mjs';

const [url, floorArg = '90'] = process.argv.slice(2);
if (!url) {
  console.error('usage: node lighthouse.mjs URL [FLOOR]');
  process.exit(2);
}
const floor = Number(floorArg);
const log = (text) => console.log(`lighthouse: ${text}`);

const browser = await launch({debugPort: true});
let low = false;
try {
  const port = Number(new URL(browser.wsEndpoint()).port);
  const {lhr} = await lighthouse(url, {port, output: 'json', logLevel: 'error'});
  const scores = Object.values(lhr.categories).map((c) => `${c.title} ${Math.round(100 * c.score)}`);
  log(`${lhr.lighthouseVersion}, ${lhr.configSettings.formFactor}: ${scores.join(', ')}`);
  const m = lhr.audits.metrics.details.items[0];
  log(`first contentful paint ${m.firstContentfulPaint} ms, largest ${m.largestContentfulPaint} ms, ` +
      `total blocking time ${m.totalBlockingTime} ms, speed index ${m.speedIndex} ms, ` +
      `layout shift ${m.cumulativeLayoutShift.toFixed(3)}`);
  for (const category of Object.values(lhr.categories)) {
    for (const ref of category.auditRefs) {
      const audit = lhr.audits[ref.id];
      if (ref.weight > 0 && audit.score !== null && audit.score < 1)
        log(`  ${category.title}: ${audit.title} (${audit.score}${audit.displayValue ? ', ' + audit.displayValue : ''})`);
    }
    if (category.score * 100 < floor) {
      if (category.id === 'performance')
        log(`performance is under ${floor} on this machine just now (load ${os.loadavg()[0].toFixed(1)})`);
      else low = true;
    }
  }
  const lcp = lhr.audits['largest-contentful-paint-element']?.details?.items?.[0]?.items?.[0]?.node;
  if (lcp) log(`  the largest contentful paint: ${lcp.snippet}`);
  if (process.env.LIGHTHOUSE_JSON) fs.writeFileSync(process.env.LIGHTHOUSE_JSON, JSON.stringify(lhr));
  const tasks = lhr.audits['long-tasks']?.details?.items ?? [];
  for (const t of tasks.slice(0, 8))
    log(`  long task at ${Math.round(t.startTime)} ms: ${Math.round(t.duration)} ms (${t.url})`);
} finally {
  await browser.close();
}
if (low) {
  log(`FAIL: a score is under ${floor}`);
  process.exit(1);
}
