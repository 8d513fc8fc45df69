// Headless Chromium as the browser tests use it: WebGL 2 on SwiftShader,
// sound allowed without a gesture, a portrait window.
import puppeteer from 'puppeteer-core';

export const W = 540, H = 960;

export function launch() {
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: 'new',
    args: ['--no-sandbox', '--use-gl=angle', '--use-angle=swiftshader',
           '--enable-unsafe-swiftshader', '--autoplay-policy=no-user-gesture-required',
           `--window-size=${W},${H}`],
  });
}
