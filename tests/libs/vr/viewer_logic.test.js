// The turntable viewer's decisions, checked without a browser against values worked out by hand.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const vr = require(process.env.VISTREL_VR_SCRIPT);

test('requests go coarse to fine around the start and cover every frame once', () => {
  const order = vr.vrRequestOrder(18, 9, 9, 4);
  // c = 2: steps of 9 columns and 4.5 rows from (9, 4): (9,4) (0,4) (9,8) (0,8).
  assert.deepStrictEqual(order.slice(0, 4), [4 * 18 + 9, 4 * 18 + 0, 8 * 18 + 9, 8 * 18 + 0]);
  // c = 4: steps of 4.5 columns and 2.25 rows; the first new one is (13, 4).
  assert.strictEqual(order[4], 4 * 18 + 13);
  assert.strictEqual(order.length, 162);
  assert.strictEqual(new Set(order).size, 162);
  // A single frame is requested alone.
  assert.deepStrictEqual(vr.vrRequestOrder(1, 1, 0, 0), [0]);
});

test('the nearest loaded frame by direction', () => {
  const loaded = new Array(18 * 9).fill(false);
  loaded[4 * 18 + 3] = true;  // column 3: 60 degrees
  loaded[4 * 18 + 10] = true; // column 10: 200 degrees
  // Column 2 (40 degrees) is nearer 60 than 200; column 11 (220 degrees) nearer 200.
  assert.strictEqual(vr.vrNearestLoaded(2, 4, 18, 9, loaded), 4 * 18 + 3);
  assert.strictEqual(vr.vrNearestLoaded(11, 4, 18, 9, loaded), 4 * 18 + 10);
  // Around the seam: column 17 (340 degrees) is nearer 60 (80 apart) than 200 (140 apart).
  assert.strictEqual(vr.vrNearestLoaded(17, 4, 18, 9, loaded), 4 * 18 + 3);
  assert.strictEqual(vr.vrNearestLoaded(0, 0, 18, 9, new Array(162).fill(false)), -1);
});

test('eight drag sectors in screen directions', () => {
  const cases = [
    [[0, 1], 0], [[1, 1], 1], [[1, 0], 2], [[1, -1], 3],
    [[0, -1], 4], [[-1, -1], 5], [[-1, 0], 6], [[-1, 1], 7],
    [[1, 0.3], 2], [[0.3, 1], 0],
  ];
  for (const [[dx, dy], sector] of cases)
    assert.strictEqual(vr.vrSector(dx, dy), sector, `${dx},${dy}`);
  assert.deepStrictEqual(vr.VR_SECTOR_COLUMN, [0, 1, 1, 1, 0, -1, -1, -1]);
  assert.deepStrictEqual(vr.VR_SECTOR_ROW, [1, 1, 0, -1, -1, -1, 0, 1]);
});

test('steps wrap around or stop at the ends', () => {
  const grid = { uCount: 18, vCount: 9, uWrap: true, vWrap: false };
  assert.deepStrictEqual(vr.vrStep({ u: 17, v: 4 }, { steps: 1, sector: 2 }, grid), { u: 0, v: 4 });
  assert.deepStrictEqual(vr.vrStep({ u: 0, v: 4 }, { steps: 3, sector: 6 }, grid), { u: 15, v: 4 });
  assert.deepStrictEqual(vr.vrStep({ u: 5, v: 8 }, { steps: 2, sector: 0 }, grid), { u: 5, v: 8 });
  assert.deepStrictEqual(vr.vrStep({ u: 5, v: 1 }, { steps: 4, sector: 4 }, grid), { u: 5, v: 0 });
  const noWrap = { uCount: 18, vCount: 9, uWrap: false, vWrap: false };
  assert.deepStrictEqual(vr.vrStep({ u: 17, v: 4 }, { steps: 1, sector: 2 }, noWrap), { u: 17, v: 4 });
});

test('motions add up to whole steps; a 1 x 1 grid and a single row ignore what they cannot use', () => {
  const grid = { uCount: 18, vCount: 9, uMouseSensitivity: -0.05, vMouseSensitivity: 0.05 };
  const state = { x: 0, y: 0, length: 0 };
  // 10 px right: 0.5 of a step (to the left, the factor being negative); 20 more make 1.5.
  assert.strictEqual(vr.vrAddMotion(state, 10, 0, grid), null);
  assert.deepStrictEqual(vr.vrAddMotion(state, 20, 0, grid), { steps: 1, sector: 6 });
  assert.ok(Math.abs(state.length - 0.5) < 1e-9);
  const single = { uCount: 1, vCount: 1, uMouseSensitivity: 1, vMouseSensitivity: 1 };
  const quiet = { x: 0, y: 0, length: 0 };
  for (let i = 0; i < 10; ++i)
    assert.strictEqual(vr.vrAddMotion(quiet, 50, 50, single), null);
  assert.strictEqual(quiet.length, 0);
  const row = { uCount: 18, vCount: 1, uMouseSensitivity: 1, vMouseSensitivity: 1 };
  assert.deepStrictEqual(vr.vrAddMotion({ x: 0, y: 0, length: 0 }, 0.5, 3, row), null);
  assert.deepStrictEqual(vr.vrAddMotion({ x: 0, y: 0, length: 0 }, 2.5, 3, row), { steps: 2, sector: 2 });
});

test('turning after release slows down and stops', () => {
  // 0.96 per step from a motion of length 1: stops once 0.96^(2n) < 0.055, first at n = 36.
  let motion = { x: 1, y: 0 }, steps = 0;
  while (motion) {
    motion = vr.vrDamp(motion, 0.96);
    ++steps;
  }
  assert.strictEqual(steps, 36);
});

test('zoom follows the wheel and stays in its range', () => {
  assert.ok(Math.abs(vr.vrWheelZoom(1, -100) - Math.exp(-1 / 50)) < 1e-12);
  assert.ok(Math.abs(vr.vrWheelZoom(1, 100) - Math.exp(1 / 50)) < 1e-12);
  assert.strictEqual(vr.vrWheelZoom(1.5, 0), 1.5);
  // fit 0.5: the displayed scale stays in 0.2 .. 2, so the zoom in 0.4 .. 4.
  assert.strictEqual(vr.vrClampZoom(10, 0.2, 2, 0.5), 4);
  assert.strictEqual(vr.vrClampZoom(0.1, 0.2, 2, 0.5), 0.4);
  assert.strictEqual(vr.vrClampZoom(1, 0.2, 2, 0.5), 1);
  // Both limits 1: nothing the wheel does changes the zoom.
  assert.strictEqual(vr.vrClampZoom(vr.vrWheelZoom(2, -1), 1, 1, 0.5), 2);
});

// A page without a browser: just enough document and window for the viewer, frames that load
// at once, and a canvas that records what is drawn.
function fakePage(frameSize) {
  const drawn = [];
  const requested = [];
  let frameCallbacks = [];
  function element(tag) {
    const made = {
      tag, style: {}, children: [], listeners: {}, dataset: {}, clientWidth: 0, clientHeight: 0,
      appendChild(child) { this.children.push(child); },
      removeChild(child) { this.children = this.children.filter((c) => c !== child); },
      addEventListener(name, f) { this.listeners[name] = f; },
    };
    if (tag === 'canvas')
      made.getContext = () => ({ fillRect() {}, drawImage(image) { drawn.push(image.src); } });
    return made;
  }
  const host = element('div');
  host.clientWidth = 24;
  host.clientHeight = 16;
  global.document = {
    body: { style: {} },
    getElementById: (id) => (id === 'VistrelVR' ? host : null),
    createElement: element,
  };
  global.window = {
    location: { href: 'file:///out/spin/spin.html' },
    innerWidth: 200, innerHeight: 100,
    addEventListener() {},
    requestAnimationFrame(f) { frameCallbacks.push(f); },
  };
  global.Image = function () {
    const image = this;
    image.complete = false;
    Object.defineProperty(image, 'src', {
      get() { return image._src; },
      set(value) {
        image._src = value;
        requested.push(value);
        image.complete = true;
        image.naturalWidth = frameSize[0];
        image.naturalHeight = frameSize[1];
        image.onload();
      },
    });
  };
  return {
    host, drawn, requested,
    step() {
      const now = frameCallbacks;
      frameCallbacks = [];
      now.forEach((f) => f());
    },
  };
}

test('the viewer shows the start frame first and requests frames from the folder', () => {
  const page = fakePage([24, 16]);
  new vr.VistrelVR('VistrelVR', 'spin', 24, 16, '#FFFFFF', 6, 2, true, false, -0.0166, 0.0333, 4, 1, 1, 1, 0.96,
                   true, false, false, 'jpg', true, '', true);
  assert.strictEqual(page.requested.length, 12);
  assert.strictEqual(page.requested[0], 'file:///out/spin/spin/1_4.jpg');
  page.step();
  assert.deepStrictEqual(page.drawn, ['file:///out/spin/spin/1_4.jpg']);
  // Everything loaded: the loading indicator is gone.
  assert.ok(!page.host.children.some((c) => c.tag === 'div'));
});

test('frames of the wrong size never count as loaded', () => {
  const page = fakePage([30, 16]);
  new vr.VistrelVR('VistrelVR', 'spin', 24, 16, '#FFFFFF', 6, 2, true, false, -0.0166, 0.0333, 0, 0, 1, 1, 0.96,
                   true, false, false, 'jpg', true, '', true);
  page.step();
  assert.deepStrictEqual(page.drawn, []);
  assert.ok(page.host.children.some((c) => c.tag === 'div'));
});

test('with a play button nothing loads before it is clicked', () => {
  const page = fakePage([24, 16]);
  new vr.VistrelVR('VistrelVR', 'spin', 24, 16, '#FFFFFF', 6, 2, true, false, -0.0166, 0.0333, 0, 0, 1, 1, 0.96,
                   true, false, true, 'jpg', false, '', true);
  assert.strictEqual(page.requested.length, 0);
  const play = page.host.children.find((c) => c.tag === 'img' && c.src && c.src.endsWith('play_arrow.png'));
  assert.ok(play);
  play.listeners.click({ preventDefault() {} });
  assert.strictEqual(page.requested.length, 12);
});
