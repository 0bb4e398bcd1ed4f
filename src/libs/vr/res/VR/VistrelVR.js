// Turntable viewer: shows a grid of frames (columns around the object, rows from bottom to top)
// as an object the visitor turns, tilts, zooms and pans with the mouse or touch.
//
// The logic that decides what happens (request order, nearest loaded frame, drag sectors,
// wrapping, damping, zoom limits) is made of pure functions below, so it can be checked
// without a browser; the VistrelVR class only wires them to the page.
'use strict';

// ---------------------------------------------------------------- pure functions

// The order in which frames are requested: coarse lattices around the start position first
// (steps of count / c for c = 2, 4, 8, ...), then every frame not asked for yet in index order.
// Returns frame indices (row * uCount + column).
function vrRequestOrder(uCount, vCount, uStart, vStart) {
  var order = [];
  var queued = new Array(uCount * vCount).fill(false);
  function queue(u, v) {
    var column = ((Math.floor(u) % uCount) + uCount) % uCount;
    var row = ((Math.floor(v) % vCount) + vCount) % vCount;
    var index = row * uCount + column;
    if (!queued[index]) {
      queued[index] = true;
      order.push(index);
    }
  }
  for (var c = 2; uCount / c >= 1 || vCount / c >= 1; c *= 2) {
    var uStep = uCount / c, vStep = vCount / c;
    for (var j = 0; j < c; ++j)
      for (var i = 0; i < c; ++i)
        queue(uStart + i * uStep, vStart + j * vStep);
  }
  for (var k = 0; k < uCount * vCount; ++k)
    if (!queued[k]) {
      queued[k] = true;
      order.push(k);
    }
  return order;
}

// The direction a frame looks from: around the object by column, up and down by row.
function vrDirection(u, v, uCount, vCount) {
  var a = 2 * Math.PI * u / uCount, p = Math.PI * v / vCount;
  var x = Math.sin(a), y = Math.cos(a), z = Math.cos(p);
  var length = Math.sqrt(x * x + y * y + z * z);
  return [x / length, y / length, z / length];
}

// The loaded frame whose direction is nearest that of (u, v); -1 when none has loaded.
function vrNearestLoaded(u, v, uCount, vCount, loaded) {
  var want = vrDirection(u, v, uCount, vCount);
  var best = -1, bestDot = -Infinity;
  for (var index = 0; index < uCount * vCount; ++index) {
    if (!loaded[index])
      continue;
    var d = vrDirection(index % uCount, Math.floor(index / uCount), uCount, vCount);
    var dot = d[0] * want[0] + d[1] * want[1] + d[2] * want[2];
    if (dot > bestDot) {
      bestDot = dot;
      best = index;
    }
  }
  return best;
}

// Screen directions of a drag in 45 degree sectors: down, down-right, right, up-right, up,
// up-left, left, down-left (screen y grows downwards).
var VR_SECTOR_COLUMN = [0, 1, 1, 1, 0, -1, -1, -1];
var VR_SECTOR_ROW = [1, 1, 0, -1, -1, -1, 0, 1];

function vrSector(dx, dy) {
  var degrees = Math.atan2(dx, dy) * 180 / Math.PI;
  if (degrees < 0)
    degrees += 360;
  return Math.round(degrees / 45) % 8;
}

// A column or row after a step: around the grid when it wraps, else held at its ends.
function vrWrapIndex(index, count, wrap) {
  if (wrap)
    return ((index % count) + count) % count;
  return Math.max(0, Math.min(count - 1, index));
}

// Adds one motion to the drag state {x, y, length}; returns the steps it completes
// ({steps, sector}) or null. Directions with a single frame take no motion.
function vrAddMotion(state, dx, dy, grid) {
  var sx = grid.uCount > 1 ? dx * grid.uMouseSensitivity : 0;
  var sy = grid.vCount > 1 ? dy * grid.vMouseSensitivity : 0;
  var length = Math.sqrt(sx * sx + sy * sy);
  if (length < 0.0001)
    return null;
  state.x += sx;
  state.y += sy;
  state.length += length;
  if (state.length <= 1)
    return null;
  var steps = Math.floor(state.length);
  var sector = vrSector(state.x, state.y);
  state.length -= steps;
  state.x = 0;
  state.y = 0;
  return { steps: steps, sector: sector };
}

// The position after steps in a sector.
function vrStep(position, move, grid) {
  return {
    u: vrWrapIndex(position.u + VR_SECTOR_COLUMN[move.sector] * move.steps, grid.uCount, grid.uWrap),
    v: vrWrapIndex(position.v + VR_SECTOR_ROW[move.sector] * move.steps, grid.vCount, grid.vWrap)
  };
}

// One animation step of the turning after release: the motion shrinks by the damping factor
// and stops (null) once its squared length falls below 0.055.
function vrDamp(motion, damping) {
  var next = { x: motion.x * damping, y: motion.y * damping };
  return next.x * next.x + next.y * next.y < 0.055 ? null : next;
}

// The zoom after wheel notches (forward: negative deltaY, zooms out).
function vrWheelZoom(zoom, deltaY) {
  if (deltaY === 0)
    return zoom;
  return zoom * Math.exp(deltaY < 0 ? -1 / 50 : 1 / 50);
}

// The zoom held in minZoom / fit .. maxZoom / fit, fit being the scale at which the frame fits.
function vrClampZoom(zoom, minZoom, maxZoom, fit) {
  return Math.max(minZoom / fit, Math.min(maxZoom / fit, zoom));
}

// ---------------------------------------------------------------- the viewer

function VistrelVR(nameOfDiv, folderName, imageWidth, imageHeight, backgroundColor, uCount, vCount, uWrap, vWrap,
                   uMouseSensitivity, vMouseSensitivity, uStartIndex, vStartIndex, minZoom, maxZoom,
                   rotationDamping, downScaleToBrowser, addDownScaleGUIButton, addPlayGUIButton, imageExtension,
                   showLoading, loadingIcon, allowFullscreen) {
  var host = document.getElementById(nameOfDiv);
  var canvas = document.createElement('canvas');
  var context = canvas.getContext && canvas.getContext('2d');
  if (!host || !context)
    return;
  var self = this;
  var base = window.location.href.substring(0, window.location.href.lastIndexOf('/') + 1);
  var folder = base + encodeURIComponent(folderName) + '/';
  var grid = {
    uCount: Math.max(1, uCount), vCount: Math.max(1, vCount), uWrap: uWrap, vWrap: vWrap,
    uMouseSensitivity: uMouseSensitivity, vMouseSensitivity: vMouseSensitivity
  };
  var total = grid.uCount * grid.vCount;
  var position = {
    u: vrWrapIndex(uStartIndex || 0, grid.uCount, false),
    v: vrWrapIndex(vStartIndex || 0, grid.vCount, false)
  };
  var images = new Array(total), loaded = new Array(total).fill(false), loadedCount = 0;
  // Frames that could not be loaded (missing, unreadable or of another size).
  var failedCount = 0, message = null;
  var queue = vrRequestOrder(grid.uCount, grid.vCount, position.u, position.v);
  var shown = -1, started = !addPlayGUIButton, embedded = downScaleToBrowser;
  var zoom = 1, panX = 0, panY = 0, iconAngle = 0;
  var drag = null, motion = null, dragState = { x: 0, y: 0, length: 0 };

  this.host = host;
  this.position = position;

  host.style.width = imageWidth + 'px';
  host.style.height = imageHeight + 'px';
  host.style.maxWidth = '100%';
  host.style.position = 'relative';
  host.style.overflow = 'hidden';
  host.style.userSelect = 'none';
  canvas.style.display = 'block';
  canvas.style.touchAction = 'none';
  host.appendChild(canvas);

  var indicator = null, indicatorIcon = null, indicatorText = null;
  if (showLoading) {
    indicator = element('div', 'position:absolute;left:16px;top:16px;width:80px;height:80px;');
    indicatorIcon = element('img', 'position:absolute;left:0;top:0;width:80px;height:80px;');
    indicatorIcon.src = folder + 'files/' + encodeURIComponent(loadingIcon || 'vs_logo.png');
    indicatorText = element('div', 'position:absolute;left:0;top:30px;width:80px;text-align:center;color:white;' +
                                   'font:bold 16px sans-serif;text-shadow:0 0 3px black;');
    indicator.appendChild(indicatorIcon);
    indicator.appendChild(indicatorText);
    host.appendChild(indicator);
  }
  if (addDownScaleGUIButton) {
    var scaleButton = element('img', 'position:absolute;right:0;bottom:0;width:38px;height:32px;cursor:pointer;');
    scaleButton.addEventListener('click', function () { setEmbedded(!embedded); });
    host.appendChild(scaleButton);
  }
  if (addPlayGUIButton) {
    var playButton = element('img', 'position:absolute;left:50%;top:50%;width:92px;height:92px;' +
                                    'margin:-46px 0 0 -46px;cursor:pointer;');
    playButton.src = folder + 'files/play_arrow.png';
    var play = function (event) {
      event.preventDefault();
      host.removeChild(playButton);
      started = true;
      requestNext();
    };
    playButton.addEventListener('click', play);
    playButton.addEventListener('touchstart', play);
    host.appendChild(playButton);
  }

  function element(tag, style) {
    var made = document.createElement(tag);
    made.style.cssText = style;
    return made;
  }

  function frameUrl(index) {
    var row = Math.floor(index / grid.uCount), column = index % grid.uCount;
    return folder + row + '_' + column + '.' + encodeURIComponent(imageExtension);
  }

  function requestNext() {
    if (!started || queue.length === 0)
      return;
    var index = queue.shift();
    var image = new Image();
    images[index] = image;
    var done = function () {
      if (image.complete && image.naturalWidth === imageWidth && image.naturalHeight === imageHeight) {
        loaded[index] = true;
        ++loadedCount;
        shown = -1; // a nearer frame may have arrived
      } else {
        ++failedCount;
      }
      requestNext();
    };
    image.onload = done;
    image.onerror = function () {
      ++failedCount;
      requestNext();
    };
    image.src = frameUrl(index);
  }

  function viewSize() {
    if (embedded)
      return { width: host.clientWidth || imageWidth, height: host.clientHeight || imageHeight };
    return { width: window.innerWidth, height: window.innerHeight };
  }

  function fitScale() {
    var size = viewSize();
    return Math.min(size.width / imageWidth, size.height / imageHeight);
  }

  function setEmbedded(on) {
    embedded = on;
    if (embedded) {
      host.style.position = 'relative';
      host.style.left = host.style.top = '';
      host.style.width = imageWidth + 'px';
      host.style.height = imageHeight + 'px';
      host.style.background = '';
      document.body.style.overflow = '';
    } else {
      host.style.position = 'fixed';
      host.style.left = host.style.top = '0';
      host.style.width = '100%';
      host.style.height = '100%';
      host.style.background = backgroundColor;
      document.body.style.overflow = 'hidden';
    }
    if (typeof scaleButton !== 'undefined')
      scaleButton.src = folder + 'files/' + (embedded ? 'GoFullScreenIcon.png' : 'GoFixedSizeIcon.png');
    zoom = vrClampZoom(zoom, minZoom, maxZoom, fitScale());
    shown = -1;
  }

  function draw() {
    var size = viewSize();
    if (canvas.width !== size.width || canvas.height !== size.height) {
      canvas.width = size.width;
      canvas.height = size.height;
      shown = -1;
    }
    var index = position.v * grid.uCount + position.u;
    var showing = loaded[index] ? index : vrNearestLoaded(position.u, position.v, grid.uCount, grid.vCount, loaded);
    if (showing < 0 || showing === shown)
      return;
    shown = showing;
    var scale = embedded ? size.width / imageWidth : fitScale();
    scale *= zoom;
    context.fillStyle = backgroundColor;
    context.fillRect(0, 0, canvas.width, canvas.height);
    var w = imageWidth * scale, h = imageHeight * scale;
    context.drawImage(images[showing], (size.width - w) / 2 + panX, (size.height - h) / 2 + panY, w, h);
  }

  function turn(dx, dy) {
    var move = vrAddMotion(dragState, dx, dy, grid);
    if (!move)
      return;
    var next = vrStep(position, move, grid);
    position.u = next.u;
    position.v = next.v;
  }

  function animate() {
    if (started && drag && drag.turning) {
      if (rotationDamping > 0.01) {
        var mx = (drag.x - drag.smoothX) * 0.4, my = (drag.y - drag.smoothY) * 0.4;
        drag.smoothX += mx;
        drag.smoothY += my;
        drag.lastMotion = { x: mx, y: my };
        turn(mx, my);
      }
    } else if (motion) {
      turn(motion.x, motion.y);
      motion = vrDamp(motion, rotationDamping);
    }
    if (!message && failedCount > 0 && loadedCount + failedCount >= total)
      showMessage();
    if (indicator) {
      if (loadedCount + failedCount >= total) {
        host.removeChild(indicator);
        indicator = null;
      } else {
        iconAngle += 2.1;
        indicatorIcon.style.transform = 'rotate(' + iconAngle + 'deg)';
        indicatorText.textContent = Math.floor(100 * loadedCount / total);
      }
    }
    draw();
    schedule();
  }

  // Once every frame was tried: what could not be loaded is said in the view, and the nearest
  // loaded frame stands in for each missing one.
  function showMessage() {
    message = element('div', 'position:absolute;left:0;right:0;bottom:0;padding:6px;text-align:center;' +
                             'color:white;background:rgba(0,0,0,0.6);font:bold 14px sans-serif;');
    message.className = 'vistrelvr-message';
    message.textContent = failedCount + ' of ' + total + ' pictures could not be loaded.';
    host.appendChild(message);
  }

  function schedule() {
    if (window.requestAnimationFrame)
      window.requestAnimationFrame(animate);
    else
      window.setTimeout(animate, 10);
  }

  function pointerDown(x, y, button) {
    motion = null;
    drag = { x: x, y: y, smoothX: x, smoothY: y, startX: x, startY: y, button: button, startZoom: zoom,
             turning: button === 0, lastMotion: null };
  }

  function pointerMove(x, y, buttons) {
    if (!drag || !started)
      return;
    if (drag.turning) {
      if (rotationDamping <= 0.01)
        turn(x - drag.x, y - drag.y);
      drag.x = x;
      drag.y = y;
    } else if (buttons === 3) {
      panX += x - drag.x;
      panY += y - drag.y;
      drag.x = x;
      drag.y = y;
      shown = -1;
    } else {
      zoom = vrClampZoom(drag.startZoom * Math.exp((y - drag.startY) / 200), minZoom, maxZoom, fitScale());
      shown = -1;
    }
  }

  function pointerUp() {
    if (drag && drag.turning && rotationDamping > 0.01 && drag.lastMotion)
      motion = vrDamp(drag.lastMotion, 1);
    drag = null;
  }

  canvas.addEventListener('mousedown', function (event) {
    event.preventDefault();
    pointerDown(event.clientX, event.clientY, event.buttons === 3 ? 2 : event.button);
  });
  window.addEventListener('mousemove', function (event) { pointerMove(event.clientX, event.clientY, event.buttons); });
  window.addEventListener('mouseup', pointerUp);
  canvas.addEventListener('wheel', function (event) {
    event.preventDefault();
    zoom = vrClampZoom(vrWheelZoom(zoom, event.deltaY), minZoom, maxZoom, fitScale());
    shown = -1;
  });
  canvas.addEventListener('touchstart', function (event) {
    event.preventDefault();
    var t = event.touches;
    if (t.length === 1)
      pointerDown(t[0].clientX, t[0].clientY, 0);
    else if (t.length === 2)
      drag = { pinch: Math.hypot(t[0].clientX - t[1].clientX, t[0].clientY - t[1].clientY), startZoom: zoom,
               x: (t[0].clientX + t[1].clientX) / 2, y: (t[0].clientY + t[1].clientY) / 2 };
  });
  canvas.addEventListener('touchmove', function (event) {
    event.preventDefault();
    var t = event.touches;
    if (t.length === 1 && drag && drag.turning)
      pointerMove(t[0].clientX, t[0].clientY, 1);
    else if (t.length === 2 && drag && drag.pinch) {
      var distance = Math.hypot(t[0].clientX - t[1].clientX, t[0].clientY - t[1].clientY);
      zoom = vrClampZoom(drag.startZoom * distance / drag.pinch, minZoom, maxZoom, fitScale());
      var cx = (t[0].clientX + t[1].clientX) / 2, cy = (t[0].clientY + t[1].clientY) / 2;
      panX += cx - drag.x;
      panY += cy - drag.y;
      drag.x = cx;
      drag.y = cy;
      shown = -1;
    }
  });
  canvas.addEventListener('touchend', pointerUp);
  if (allowFullscreen)
    canvas.addEventListener('dblclick', function () {
      if (host.requestFullscreen)
        host.requestFullscreen();
    });
  function relayout() {
    setTimeout(function () { setEmbedded(!embedded); }, 20);
    setTimeout(function () { setEmbedded(!embedded); }, 120);
  }
  window.addEventListener('keydown', function (event) {
    if (event.key === 'Enter')
      relayout();
  });
  window.addEventListener('orientationchange', relayout);
  window.addEventListener('resize', function () { shown = -1; });

  setEmbedded(embedded);
  requestNext();
  schedule();
}

if (typeof module !== 'undefined' && module.exports)
  module.exports = {
    vrRequestOrder: vrRequestOrder, vrDirection: vrDirection, vrNearestLoaded: vrNearestLoaded, vrSector: vrSector,
    vrWrapIndex: vrWrapIndex, vrAddMotion: vrAddMotion, vrStep: vrStep, vrDamp: vrDamp, vrWheelZoom: vrWheelZoom,
    vrClampZoom: vrClampZoom, VR_SECTOR_COLUMN: VR_SECTOR_COLUMN, VR_SECTOR_ROW: VR_SECTOR_ROW, VistrelVR: VistrelVR
  };
