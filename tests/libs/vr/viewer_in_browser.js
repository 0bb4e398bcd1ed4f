// Opens a turntable page in headless Chromium and plays a plan of steps on it through the
// DevTools protocol (spoken over --remote-debugging-pipe: JSON messages ended by a NUL byte,
// written to the browser's fd 3 and read from its fd 4).
//
//   node viewer_in_browser.js <chromium> <plan.json>
//
// The plan: {"url": ..., "profile": <fresh folder>, "width": w, "height": h, "steps": [...]} with
// steps
//   {"waitFor": "<expression>"}            polls until the page's expression is true (bounded)
//   {"shot": "<file.png>"}                 after two animation frames, a screenshot of the view
//   {"drag": [x1, y1, x2, y2, moves]}      a left-button press, moves in equal steps, a release
//   {"value": "<expression>", "as": name}  keeps the expression's value in the results
// The results ({"values": {...}}) are written as JSON to standard output. Any failure ends the
// program with status 1 and a message on standard error.
'use strict';

const { spawn } = require('child_process');
const fs = require('fs');

const kWaitMs = 60000;
const kPollMs = 50;

function fail(message) {
  process.stderr.write(message + '\n');
  process.exit(1);
}

const [chromium, planPath] = process.argv.slice(2);
if (!chromium || !planPath)
  fail('usage: node viewer_in_browser.js <chromium> <plan.json>');
const plan = JSON.parse(fs.readFileSync(planPath, 'utf8'));

const browser = spawn(chromium, [
  '--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--user-data-dir=' + plan.profile,
  '--allow-file-access-from-files', '--remote-debugging-pipe', 'about:blank'
], { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
let browserLog = '';
browser.stdio[2].on('data', (chunk) => { browserLog = (browserLog + chunk).slice(-4000); });
browser.on('exit', (code) => fail('the browser ended (' + code + '):\n' + browserLog));

const toBrowser = browser.stdio[3];
const fromBrowser = browser.stdio[4];
let nextId = 1;
const pending = new Map();
let received = Buffer.alloc(0);
fromBrowser.on('data', (chunk) => {
  received = Buffer.concat([received, chunk]);
  let end;
  while ((end = received.indexOf(0)) >= 0) {
    const message = JSON.parse(received.subarray(0, end).toString('utf8'));
    received = received.subarray(end + 1);
    const waiting = message.id !== undefined && pending.get(message.id);
    if (!waiting)
      continue;
    pending.delete(message.id);
    if (message.error)
      waiting.reject(new Error(waiting.method + ': ' + message.error.message));
    else
      waiting.resolve(message.result);
  }
});

function send(method, params, sessionId) {
  const id = nextId++;
  const message = { id, method, params: params || {} };
  if (sessionId)
    message.sessionId = sessionId;
  toBrowser.write(JSON.stringify(message) + '\0');
  return new Promise((resolve, reject) => pending.set(id, { resolve, reject, method }));
}

async function main() {
  const { targetInfos } = await send('Target.getTargets');
  const page = targetInfos.find((target) => target.type === 'page');
  if (!page)
    throw new Error('the browser shows no page');
  const { sessionId } = await send('Target.attachToTarget', { targetId: page.targetId, flatten: true });
  const call = (method, params) => send(method, params, sessionId);
  const evaluate = async (expression, awaitPromise) => {
    const { result, exceptionDetails } =
      await call('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: !!awaitPromise });
    if (exceptionDetails)
      throw new Error(expression + ': ' + exceptionDetails.text);
    return result.value;
  };
  const animationFrames = () =>
    evaluate('new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))', true);
  const mouse = (type, x, y, buttons) =>
    call('Input.dispatchMouseEvent', { type, x, y, button: 'left', buttons, clickCount: 1 });

  await call('Page.enable');
  await call('Runtime.enable');
  await call('Emulation.setDeviceMetricsOverride',
             { width: plan.width, height: plan.height, deviceScaleFactor: 1, mobile: false });
  await call('Page.navigate', { url: plan.url });

  const values = {};
  for (const step of plan.steps) {
    if (step.waitFor !== undefined) {
      const deadline = Date.now() + kWaitMs;
      let met = false;
      while (!met) {
        met = await evaluate('(function () { try { return !!(' + step.waitFor + '); } catch (e) { return false; } })()');
        if (!met && Date.now() > deadline)
          throw new Error('the page never met: ' + step.waitFor);
        if (!met)
          await new Promise((done) => setTimeout(done, kPollMs));
      }
    } else if (step.shot !== undefined) {
      await animationFrames();
      const { data } = await call('Page.captureScreenshot', { format: 'png' });
      fs.writeFileSync(step.shot, Buffer.from(data, 'base64'));
    } else if (step.drag !== undefined) {
      const [x1, y1, x2, y2, moves] = step.drag;
      await mouse('mouseMoved', x1, y1, 0);
      await mouse('mousePressed', x1, y1, 1);
      for (let i = 1; i <= moves; ++i) {
        await mouse('mouseMoved', x1 + (x2 - x1) * i / moves, y1 + (y2 - y1) * i / moves, 1);
        await animationFrames();
      }
      await mouse('mouseReleased', x2, y2, 0);
    } else if (step.value !== undefined) {
      values[step.as] = await evaluate(step.value);
    }
  }
  process.stdout.write(JSON.stringify({ values }) + '\n');
}

main().then(
  () => {
    browser.removeAllListeners('exit');
    browser.kill();
    process.exit(0);
  },
  (error) => {
    browser.removeAllListeners('exit');
    browser.kill();
    fail(error.message + '\n' + browserLog);
  });
