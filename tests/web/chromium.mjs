// Headless Chromium as the browser tests use it: WebGL 2 on SwiftShader, a
// portrait window, and sound allowed without a gesture unless the browser's
// default autoplay policy is asked for.
import puppeteer from 'puppeteer-core';

export const W = 540, H = 960;

export function launch({defaultAutoplay = false, debugPort = false} = {}) {
  const args = ['--no-sandbox', '--use-gl=angle', '--use-angle=swiftshader',
                '--enable-unsafe-swiftshader', `--window-size=${W},${H}`];
  if (!defaultAutoplay) args.push('--autoplay-policy=no-user-gesture-required');
  // Another tool (Lighthouse) drives the same browser through its port.
  if (debugPort) args.push('--remote-debugging-port=0');
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: 'new',
    args,
  });
}
