// The alignment page's style and script. The page holds no element per residue: one canvas
// over a scrolling area draws the names, the column ruler, the visible rows and the consensus
// marks, so 20000 rows of 7000 columns cost no more to show than six. The script publishes the
// layout it drew (first row and column, the first row's name, offsets, cell size) as data-
// attributes of the canvas, which the browser tests read to find known residues on a screenshot.

#include "export/html_page.h"

namespace zorvi::exporting {

// The body is a flex column: the header takes the height it needs and #zv-view the rest, at least
// 120 pixels. #zv-view is positioned so that the scroller and the canvas, both absolute, share its
// top left corner and overlap. The canvas ignores the pointer, which lets wheel, drag and
// mousemove reach the scroller; without that rule the canvas could swallow them and neither
// scrolling nor the position readout would work. The ids must stay the same as those pageScript
// looks up. The view points at a string literal, so it stays valid for the whole run.
std::string_view pageStyle() {
  return R"CSS(
html, body { margin: 0; height: 100%; font: 14px sans-serif; color: #222; background: #fff; }
body { display: flex; flex-direction: column; }
header { padding: 6px 10px; border-bottom: 1px solid #ccc; }
header h1 { font-size: 16px; margin: 0 0 4px 0; }
header p { margin: 2px 0; font-family: monospace; white-space: pre-wrap; }
header .controls { margin-top: 4px; }
#zv-where { margin-left: 16px; font-family: monospace; }
#zv-view { position: relative; flex: 1; min-height: 120px; }
#zv-scroll { position: absolute; inset: 0; overflow: auto; outline: none; }
#zv-canvas { position: absolute; left: 0; top: 0; pointer-events: none; }
)CSS";
}

// Sizing #zv-space to the whole alignment gives the scroller its range; draw() then paints only
// the cells its offsets expose. At scrollTop 40, r0 is 40 / 16 = 2 and that row starts at 20 + 32
// - 40 = 12, so the clip at the ruler's edge, 20, hides its top 8 pixels. Residues are read at r *
// W + c from one string, so zv-rows must hold the rows end to end: one stray line break would
// shift everything after it. Scroll and resize events arriving before the next animation frame
// share one draw through `pending`. The script must run after the elements it looks up exist.
std::string_view pageScript() {
  return R"JS(
(function () {
  'use strict';
  // The data blocks are read once and removed, so the document stays small.
  function take(id) {
    var el = document.getElementById(id);
    var text = el.textContent;
    el.remove();
    return text;
  }
  var meta = JSON.parse(take('zv-meta'));
  var names = JSON.parse(take('zv-names'));
  var rows = take('zv-rows');
  var marks = take('zv-marks');
  // The column confidence track, one digit per column, drawn under the consensus marks.
  var confidence = document.getElementById('zv-confidence') ? take('zv-confidence') : '';
  var W = meta.width, N = meta.nseq;
  var CW = 10, CH = 16, RULER = 20, FONT = '12px monospace';
  var MARKS = (marks.length > 0 ? CH : 0) + (confidence.length > 0 ? CH : 0);
  // Residue colours: amino acids by chemical class, nucleotides one colour each.
  var SCHEMES = {
    protein: {
      A: '#80a0f0', I: '#80a0f0', L: '#80a0f0', M: '#80a0f0', F: '#80a0f0', W: '#80a0f0',
      V: '#80a0f0', K: '#f01505', R: '#f01505', D: '#c048c0', E: '#c048c0', N: '#15c015',
      Q: '#15c015', S: '#15c015', T: '#15c015', C: '#f08080', G: '#f09048', P: '#c0c000',
      H: '#15a4a4', Y: '#15a4a4'
    },
    dna: { A: '#64c864', C: '#5a8ce6', G: '#f0a030', T: '#e65a5a', U: '#e65a5a' }
  };
  var scroller = document.getElementById('zv-scroll');
  var space = document.getElementById('zv-space');
  var canvas = document.getElementById('zv-canvas');
  var select = document.getElementById('zv-scheme');
  var where = document.getElementById('zv-where');
  var ctx = canvas.getContext('2d');
  var scheme = meta.alphabet;

  ctx.font = FONT;
  var longest = ctx.measureText(confidence.length > 0 ? 'confidence' : 'consensus').width;
  for (var i = 0; i < names.length; ++i) {
    longest = Math.max(longest, ctx.measureText(names[i]).width);
  }
  var NAMES = Math.ceil(Math.min(longest, 260)) + 12;
  space.style.width = (NAMES + W * CW) + 'px';
  space.style.height = (RULER + N * CH + MARKS) + 'px';

  function nameOf(r) { return r < names.length ? names[r] : 'row' + (r + 1); }

  function draw() {
    var w = scroller.clientWidth, h = scroller.clientHeight;
    var dpr = window.devicePixelRatio || 1;
    if (canvas.width !== Math.round(w * dpr) || canvas.height !== Math.round(h * dpr)) {
      canvas.width = Math.round(w * dpr);
      canvas.height = Math.round(h * dpr);
      canvas.style.width = w + 'px';
      canvas.style.height = h + 'px';
    }
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    ctx.font = FONT;
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(0, 0, w, h);
    var sx = scroller.scrollLeft, sy = scroller.scrollTop;
    var c0 = Math.floor(sx / CW), c1 = Math.min(W, Math.ceil((sx + w - NAMES) / CW));
    var r0 = Math.floor(sy / CH), r1 = Math.min(N, Math.ceil((sy + h - RULER - MARKS) / CH));
    var colours = SCHEMES[scheme];
    var r, c, x, y, ch;

    ctx.save();
    ctx.beginPath();
    ctx.rect(NAMES, RULER, w - NAMES, h - RULER - MARKS);
    ctx.clip();
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    for (r = r0; r < r1; ++r) {
      y = RULER + r * CH - sy;
      for (c = c0; c < c1; ++c) {
        ch = rows.charAt(r * W + c);
        x = NAMES + c * CW - sx;
        if (colours[ch]) {
          ctx.fillStyle = colours[ch];
          ctx.fillRect(x, y, CW, CH);
        }
        ctx.fillStyle = ch === '-' ? '#999999' : '#000000';
        ctx.fillText(ch, x + CW / 2, y + CH / 2 + 1);
      }
    }
    ctx.restore();

    // The names column, fixed on the left.
    ctx.save();
    ctx.fillStyle = '#f2f2f2';
    ctx.fillRect(0, 0, NAMES, h);
    ctx.beginPath();
    ctx.rect(0, RULER, NAMES - 4, h - RULER - MARKS);
    ctx.clip();
    ctx.textAlign = 'left';
    ctx.textBaseline = 'middle';
    ctx.fillStyle = '#000000';
    for (r = r0; r < r1; ++r) {
      ctx.fillText(nameOf(r), 4, RULER + r * CH - sy + CH / 2 + 1);
    }
    ctx.restore();

    // The column ruler, fixed on top: a tick every 5 columns, the number every 10.
    ctx.save();
    ctx.fillStyle = '#e8e8e8';
    ctx.fillRect(NAMES, 0, w - NAMES, RULER);
    ctx.beginPath();
    ctx.rect(NAMES, 0, w - NAMES, RULER);
    ctx.clip();
    ctx.fillStyle = '#000000';
    ctx.textAlign = 'center';
    ctx.textBaseline = 'top';
    for (c = c0; c < c1; ++c) {
      x = NAMES + c * CW - sx + CW / 2;
      if ((c + 1) % 10 === 0) {
        ctx.fillRect(Math.floor(x), RULER - 6, 1, 6);
        ctx.fillText(String(c + 1), x, 2);
      } else if ((c + 1) % 5 === 0) {
        ctx.fillRect(Math.floor(x), RULER - 3, 1, 3);
      }
    }
    ctx.restore();

    // A strip under the rows: its label in the names column on a grey ground `ground` wide, and
    // drawing clipped to the columns from here to the matching ctx.restore().
    function openStrip(label, top, ground, height) {
      ctx.save();
      ctx.fillStyle = '#e8e8e8';
      ctx.fillRect(0, top, ground, height);
      ctx.fillStyle = '#000000';
      ctx.textBaseline = 'middle';
      ctx.textAlign = 'left';
      ctx.fillText(label, 4, top + CH / 2 + 1);
      ctx.beginPath();
      ctx.rect(NAMES, top, w - NAMES, height);
      ctx.clip();
      ctx.textAlign = 'center';
    }

    // The consensus marks under the last row, or fixed at the bottom while it is out of view.
    if (MARKS > 0) {
      y = Math.min(h - MARKS, RULER + N * CH - sy);
      openStrip('consensus', y, w, MARKS);
      for (c = c0; c < c1; ++c) {
        ctx.fillText(marks.charAt(c), NAMES + c * CW - sx + CW / 2, y + CH / 2 + 1);
      }
      ctx.restore();
    }

    // The confidence track: the darker a column's cell, the more candidates hold that column.
    if (confidence.length > 0) {
      y = Math.min(h - MARKS, RULER + N * CH - sy) + (marks.length > 0 ? CH : 0);
      openStrip('confidence', y, NAMES, CH);
      for (c = c0; c < c1; ++c) {
        var level = confidence.charCodeAt(c) - 48;
        var shade = 240 - level * 20;
        ctx.fillStyle = 'rgb(' + shade + ',' + shade + ',255)';
        ctx.fillRect(NAMES + c * CW - sx, y, CW, CH);
        ctx.fillStyle = level >= 6 ? '#ffffff' : '#000000';
        ctx.fillText(confidence.charAt(c), NAMES + c * CW - sx + CW / 2, y + CH / 2 + 1);
      }
      ctx.restore();
    }

    var box = canvas.getBoundingClientRect();
    var d = canvas.dataset;
    d.left = Math.round(box.left + window.scrollX);
    d.top = Math.round(box.top + window.scrollY);
    d.namesWidth = NAMES;
    d.rulerHeight = RULER;
    d.cellWidth = CW;
    d.cellHeight = CH;
    d.scrollLeft = sx;
    d.scrollTop = sy;
    d.firstRow = r0;
    d.firstColumn = c0;
    d.firstName = r0 < r1 ? nameOf(r0) : '';
    d.scheme = scheme;
  }

  var pending = false;
  function redraw() {
    if (pending) return;
    pending = true;
    window.requestAnimationFrame(function () { pending = false; draw(); });
  }

  // Where the pointer is: row name, column number and residue.
  scroller.addEventListener('mousemove', function (e) {
    var box = scroller.getBoundingClientRect();
    var c = Math.floor((e.clientX - box.left - NAMES + scroller.scrollLeft) / CW);
    var r = Math.floor((e.clientY - box.top - RULER + scroller.scrollTop) / CH);
    if (e.clientX - box.left < NAMES || r < 0 || r >= N || c < 0 || c >= W) {
      where.textContent = '';
      return;
    }
    where.textContent = nameOf(r) + '  column ' + (c + 1) + '  ' + rows.charAt(r * W + c);
  });
  scroller.addEventListener('scroll', redraw);
  window.addEventListener('resize', redraw);
  select.value = scheme;
  select.addEventListener('change', function () { scheme = select.value; draw(); });

  // #scheme=dna&row=R&col=C chooses the colours and the first row and column shown (from 1).
  // Only the page's own schemes count: a name such as constructor or __proto__ is one that
  // every object answers to.
  var wanted = new URLSearchParams(window.location.hash.slice(1));
  if (Object.prototype.hasOwnProperty.call(SCHEMES, wanted.get('scheme'))) {
    scheme = wanted.get('scheme');
    select.value = scheme;
  }
  if (wanted.get('row')) scroller.scrollTop = (parseInt(wanted.get('row'), 10) - 1) * CH;
  if (wanted.get('col')) scroller.scrollLeft = (parseInt(wanted.get('col'), 10) - 1) * CW;
  scroller.focus();
  draw();
})();
)JS";
}

}  // namespace zorvi::exporting
