// The phone page in Debian's Chromium, driven over the DevTools protocol: layout at a
// phone's and a desktop's size, axe-core, Lighthouse (mobile) and the live update from
// status.json. The page and its folder come from the test that runs this script; it
// serves the folder and says where:
//   node phone_check.mjs URL FOLDER SHOTS
// URL: the page on the loopback web server; FOLDER: the served folder (status.json is
// rewritten there); SHOTS: where the screenshots go. $CHROMIUM names the browser.
// Prints one line a check ("ok ..." or "FAIL ..."); the exit code is the number of
// failures (2 for a fault of the run itself).
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import puppeteer from 'puppeteer-core';
import lighthouse from 'lighthouse';

const require = createRequire(import.meta.url);
const axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

const [url, folder, shots] = process.argv.slice(2);
if (!url || !folder || !shots) {
  console.error('usage: node phone_check.mjs URL FOLDER SHOTS');
  process.exit(2);
}
const statusFile = path.join(folder, 'status.json');
let failures = 0;
function check(ok, what, detail = '') {
  console.log(`${ok ? 'ok' : 'FAIL'} ${what}${detail ? ': ' + detail : ''}`);
  if (!ok) failures++;
}

// Replaced whole, as the program and the upload replace it: the page never reads half.
function writeStatus(status) {
  const next = statusFile + '.next';
  fs.writeFileSync(next, JSON.stringify(status, null, 4));
  fs.renameSync(next, statusFile);
}

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  // Lighthouse finds the browser by this port; 0 picks a free one.
  args: ['--no-sandbox', '--remote-debugging-port=0', '--disable-gpu', '--no-first-run',
    '--disable-dev-shm-usage', '--disable-background-networking'],
  protocolTimeout: 240000,
});

try {
  await lighthouseRun();
  for (const size of [{ width: 390, height: 844, mobile: true }, { width: 1280, height: 800, mobile: false }])
    await layout(size);
  await photoSteps();
  await liveUpdate();
} catch (e) {
  console.log(`FAIL the run: ${e && e.stack || e}`);
  failures++;
} finally {
  await browser.close();
}
console.log(`${failures ? 'FAILED' : 'passed'}: ${failures} failure(s)`);
process.exit(Math.min(failures, 100));

async function lighthouseRun() {
  const port = Number(new URL(browser.wsEndpoint()).port);
  // Mobile with the simulated throttling, Lighthouse's default: the figures do not
  // depend on how busy the machine is as much as measured ones would.
  const result = await lighthouse(url, {
    port, output: 'json', logLevel: 'error', maxWaitForLoad: 90000,
    onlyCategories: ['performance', 'accessibility', 'best-practices'],
  });
  const lhr = result.lhr;
  if (lhr.runtimeError) throw new Error(`Lighthouse: ${lhr.runtimeError.code} ${lhr.runtimeError.message}`);
  const score = (id) => Math.round((lhr.categories[id].score ?? 0) * 100);
  const failed = (id) => lhr.categories[id].auditRefs
    .filter((r) => r.weight > 0 && lhr.audits[r.id].score !== null && lhr.audits[r.id].score < 1)
    .map((r) => `${r.id} ${lhr.audits[r.id].score}`).join(', ');
  check(score('accessibility') === 100, 'Lighthouse accessibility 100', `${score('accessibility')} ${failed('accessibility')}`);
  check(score('best-practices') >= 95, 'Lighthouse best practices >= 95', `${score('best-practices')} ${failed('best-practices')}`);
  check(score('performance') >= 95, 'Lighthouse performance >= 95', `${score('performance')} ${failed('performance')}`);
  const bytes = lhr.audits['total-byte-weight'].numericValue;
  check(bytes < 250000, 'total bytes under 250 KB', `${bytes} bytes`);
  fs.writeFileSync(path.join(shots, 'phone-lighthouse.json'), JSON.stringify(lhr, null, 1));
}

async function openPage({ width, height, mobile }, dark = false) {
  const page = await browser.newPage();
  page.setDefaultTimeout(60000);
  await page.setViewport({ width, height, isMobile: mobile, hasTouch: mobile, deviceScaleFactor: mobile ? 2 : 1 });
  await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: dark ? 'dark' : 'light' }]);
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  await page.goto(url, { waitUntil: 'load', timeout: 90000 });
  // The charts and the photo below the first screen load as they come near it.
  await page.evaluate(async () => {
    for (let y = 0; y < document.documentElement.scrollHeight; y += window.innerHeight / 2) {
      window.scrollTo(0, y);
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 30)));
    }
    window.scrollTo(0, 0);
  });
  await page.waitForFunction(() => [...document.images].every((i) => i.complete && i.naturalWidth > 0),
    { timeout: 60000 });
  return { page, errors };
}

async function layout(size) {
  const name = `${size.width} x ${size.height}`;
  const { page, errors } = await openPage(size);
  const m = await page.evaluate(() => {
    const visible = (e) => {
      const r = e.getBoundingClientRect();
      return e.checkVisibility({ checkOpacity: true, checkVisibilityCSS: true }) && r.width > 0 && r.height > 0 &&
        r.left >= 0 && r.right <= document.documentElement.clientWidth + 0.5;
    };
    const small = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      const e = n.parentElement;
      if (!n.textContent.trim() || !e.checkVisibility() || e.closest('script,style')) continue;
      const px = parseFloat(getComputedStyle(e).fontSize);
      if (px < 16) small.push(`${n.textContent.trim().slice(0, 20)} ${px}px`);
    }
    const targets = [...document.querySelectorAll('a,button,input,select,textarea')].filter((e) => e.checkVisibility())
      .map((e) => ({ text: (e.textContent || e.getAttribute('href')).trim().slice(0, 20), r: e.getBoundingClientRect() }))
      .filter((t) => t.r.width < 48 || t.r.height < 48).map((t) => `${t.text} ${t.r.width}x${t.r.height}`);
    const hidden = (sel) => [...document.querySelectorAll(sel)].filter((e) => !visible(e)).map((e) => e.id || e.src);
    return {
      scroll: document.documentElement.scrollWidth - document.documentElement.clientWidth,
      bodyPx: parseFloat(getComputedStyle(document.body).fontSize),
      small, targets,
      readings: document.querySelectorAll('[id^="v-"]').length,
      alerts: document.querySelectorAll('#alerts li').length,
      charts: [...document.querySelectorAll('.chart img')].filter((i) => visible(i) && i.naturalWidth > 0).length,
      hidden: hidden('[id^="v-"], #alerts li, .chart img, #lastpoll, #controller'),
    };
  });
  check(m.scroll <= 0, `${name}: no horizontal scroll`, `${m.scroll} px wider`);
  check(m.bodyPx >= 16 && m.small.length === 0, `${name}: text at least 16 px`, `body ${m.bodyPx}px ${m.small.join('; ')}`);
  check(m.targets.length === 0, `${name}: tap targets at least 48 px`, m.targets.join('; '));
  check(m.readings >= 3 && m.alerts >= 1 && m.charts === 5 && m.hidden.length === 0,
    `${name}: every reading, alert, chart and the photo visible`,
    `${m.readings} readings, ${m.alerts} alerts, ${m.charts} pictures; not visible: ${m.hidden.join(' ')}`);
  await page.screenshot({ path: path.join(shots, `phone-${size.width}.png`), fullPage: true });
  // The first screen alone, as the README shows it.
  await page.screenshot({ path: path.join(shots, `phone-${size.width}-screen.png`) });
  for (const dark of [false, true]) {
    const p = dark ? (await openPage(size, true)).page : page;
    await p.addScriptTag({ content: axeSource });
    const axe = await p.evaluate(async () => (await window.axe.run(document)).violations
      .map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.map((n) => n.target.join(' ')).join(', ') })));
    const bad = axe.filter((v) => v.impact === 'serious' || v.impact === 'critical');
    check(bad.length === 0, `${name}${dark ? ' dark' : ''}: axe-core, nothing serious or critical`,
      bad.map((v) => `${v.id} (${v.impact}) ${v.nodes}`).join('; ') || axe.map((v) => `${v.id} (${v.impact})`).join(', '));
    if (dark) {
      await p.screenshot({ path: path.join(shots, `phone-${size.width}-dark.png`), fullPage: true });
      await p.close();
    }
  }
  check(errors.length === 0, `${name}: no script or console error`, errors.join('; '));
  await page.close();
}

// The photo's buttons: a step back shows the copy of an hour before (the link's own
// target too, for a browser without the script), a step forward the photo again.
async function photoSteps() {
  const { page, errors } = await openPage({ width: 390, height: 844, mobile: true });
  const hour = await page.evaluate(() => document.body.dataset.hour);
  const t = new Date(Date.UTC(+hour.slice(0, 4), +hour.slice(5, 7) - 1, +hour.slice(8, 10), +hour.slice(11, 13)) - 3600000);
  const two = (n) => String(n).padStart(2, '0');
  const copy = `photo_${t.getUTCFullYear()}-${two(t.getUTCMonth() + 1)}-${two(t.getUTCDate())}_${two(t.getUTCHours())}h.jpg`;
  fs.copyFileSync(path.join(folder, 'photo.jpg'), path.join(folder, copy));
  check(await page.$eval('[data-step="-1"]', (a) => a.getAttribute('href')) === copy, 'photo: the -1 h link names the copy', copy);
  const shows = (name, forward) => page.waitForFunction((n, f) => {
    const p = document.getElementById('photo');
    return p.src.endsWith('/' + n) && p.complete && p.naturalWidth > 0 &&
      document.getElementById('phototitle').textContent === n && document.querySelector('[data-step="1"]').hidden === !f;
  }, { timeout: 30000 }, name, forward).then(() => true, () => false);
  await page.click('[data-step="-1"]');
  check(await shows(copy, true), 'photo: a step back shows the copy of an hour before', copy);
  await page.click('[data-step="1"]');
  check(await shows('photo.jpg', false), 'photo: a step forward shows the photo again');
  check(errors.length === 0, 'photo: no script or console error', errors.join('; '));
  await page.close();
}

async function liveUpdate() {
  const { page, errors } = await openPage({ width: 390, height: 844, mobile: true });
  const interval = await page.evaluate(() => Number(document.body.dataset.interval));
  await page.evaluate(() => { window.notReloaded = true; });
  const status = JSON.parse(fs.readFileSync(statusFile, 'utf8'));
  const t1 = status.temperatures.find((c) => c.id === 'T1');
  const now = () => Math.floor(Date.now() / 1000);
  // A new reading: another value, the time of now, the controller answering.
  t1.value = 23.25;
  status.lastPollTimestamp = now();
  status.controller.answers = true;
  writeStatus(status);
  const written = Date.now();
  // The next poll of the page brings it: one interval, and a few seconds for a busy machine.
  const shown = await page.waitForFunction(
    () => document.getElementById('v-T1').textContent === '23.25' && document.getElementById('stale').hidden,
    { timeout: interval * 1000 + 15000, polling: 200 }).then(() => true, () => false);
  check(shown, 'live: the new value within one interval, marked fresh',
    `${Date.now() - written} ms, interval ${interval} s; v-T1 "${await page.$eval('#v-T1', (e) => e.textContent)}"`);
  check(await page.evaluate(() => window.notReloaded === true), 'live: without a reload');
  const age = await page.$eval('#age', (e) => e.textContent);
  check(/\d+ s ago/.test(age), 'live: the age of the data shown', age);
  // status.json stops changing: after three intervals the page marks the data stale.
  const stale = await page.waitForFunction(
    () => !document.getElementById('stale').hidden && document.body.classList.contains('stale'),
    { timeout: interval * 4000 + 20000, polling: 500 }).then(() => true, () => false);
  check(stale, 'live: marked stale once status.json stops changing', `${Date.now() - written} ms`);
  // The controller silent: said at once with the next poll.
  status.controller.answers = false;
  status.lastPollTimestamp = now();
  writeStatus(status);
  const silent = await page.waitForFunction(
    () => document.getElementById('controller').className === 'bad',
    { timeout: interval * 1000 + 15000, polling: 200 }).then(() => true, () => false);
  check(silent, 'live: a silent controller marked', await page.$eval('#controller', (e) => e.textContent));
  check(errors.length === 0, 'live: no script or console error', errors.join('; '));
  await page.close();
}
