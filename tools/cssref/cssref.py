#!/usr/bin/env python3
"""Lays an XHTML chapter out in headless Chromium and writes what it placed
as JSON records, one object a line, in the form `sorvel-cli layout-dump`
writes for our page: text lines (left, top, baseline, height, font, size,
weight, style, text), list markers, images, decoration lines, backgrounds
and borders, in page pixels.

usage:
  cssref.py FILE.xhtml [options]
  cssref.py BOOK.epub ENTRY [options]      (ENTRY as `sorvel-cli info` names it)
options:
  --width PX       viewport width (default 600)
  --height PX      viewport height (default 800)
  --margin PX      the page's inset on every side (default 24), as the
                   reader's page margin
  --screenshot OUT.png   also write Chromium's picture of the page
  --chromium PATH  the browser (default: chromium-headless-shell on PATH)

Fonts are pinned to the same files the engine is given (DejaVu Serif, with
Noto Serif CJK for Han and kana), through an @font-face sheet put before the
book's own sheets. Exits 3 when no browser is found.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import urllib.parse
import zipfile

FONT_DIR = "/usr/share/fonts/truetype/dejavu"
CJK = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc"
FAMILY = "sorvel-ref-serif"

FACES = [
    ("DejaVuSerif.ttf", "normal", "normal"),
    ("DejaVuSerif-Bold.ttf", "bold", "normal"),
    ("DejaVuSerif-Italic.ttf", "normal", "italic"),
    ("DejaVuSerif-BoldItalic.ttf", "bold", "italic"),
]

# Runs in the page once fonts are ready; leaves its records, URI-encoded,
# in an attribute of the root element for --dump-dom to carry out.
PROBE = r"""
(function () {
  function ascentOf(cs) {
    var key = cs.fontStyle + ' ' + cs.fontWeight + ' ' + cs.fontSize + ' ' + cs.fontFamily;
    if (!ascentOf.cache) ascentOf.cache = {};
    if (key in ascentOf.cache) return ascentOf.cache[key];
    var c = document.createElement('canvas').getContext('2d');
    c.font = key;
    var m = c.measureText('x');
    return (ascentOf.cache[key] = m.fontBoundingBoxAscent);
  }
  function visible(el) {
    for (var e = el; e; e = e.parentElement) {
      var cs = getComputedStyle(e);
      if (cs.display === 'none' || cs.visibility === 'hidden') return false;
    }
    return true;
  }
  var out = [];
  var glyphs = [];
  var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT, null);
  var range = document.createRange();
  for (var t = walker.nextNode(); t; t = walker.nextNode()) {
    var el = t.parentElement;
    if (!el || el.closest('script,style,head') || !visible(el)) continue;
    var cs = getComputedStyle(el);
    var asc = ascentOf(cs);
    var s = t.data;
    var tt = cs.textTransform;
    for (var i = 0; i < s.length; i++) {
      var code = s.charCodeAt(i);
      var len = (code >= 0xD800 && code < 0xDC00) ? 2 : 1;
      var ch = s.substr(i, len);
      if (/\s/.test(ch) || ch === '\u00ad') { i += len - 1; continue; }
      range.setStart(t, i);
      range.setEnd(t, i + len);
      var rs = range.getClientRects();
      i += len - 1;
      if (!rs.length) continue;
      var r = rs[rs.length - 1];
      if (r.width <= 0) continue;
      // The text as drawn: the DOM keeps it untransformed.
      if (tt === 'uppercase' || /small-caps/.test(cs.fontVariant)) ch = ch.toUpperCase();
      else if (tt === 'lowercase') ch = ch.toLowerCase();
      else if (tt === 'capitalize' && (i === 0 || !/[\w'\u2019]/.test(s.charAt(i - 1)))) ch = ch.toUpperCase();
      else if (tt === 'full-width' && ch > ' ' && ch < '\x7f')
        ch = String.fromCharCode(ch.charCodeAt(0) - 0x21 + 0xFF01);
      glyphs.push({x0: r.left, y0: r.top, x1: r.right, y1: r.bottom, baseline: r.top + asc,
                   size: parseFloat(cs.fontSize), weight: parseInt(cs.fontWeight, 10),
                   style: cs.fontStyle === 'normal' ? 'normal' : 'italic',
                   font: cs.fontFamily.split(',')[0].replace(/["']/g, '').trim(), c: ch,
                   rtl: cs.direction === 'rtl'});
    }
  }
  var lines = [];
  glyphs.forEach(function (g) {
    var mid = (g.y0 + g.y1) / 2;
    var cur = lines.length ? lines[lines.length - 1] : null;
    // The next glyph of a line goes on in the line's direction or falls
    // inside what the line already covers (marks drawn before their letter,
    // a run of the other direction).
    var along = cur && (g.x0 > cur.right - g.size || ((g.rtl || cur.rtl) && g.x1 < cur.left + g.size) ||
                        (g.x0 < cur.right && g.x1 > cur.left));
    if (!(cur && mid > cur.top && mid < cur.bottom && along)) {
      cur = {top: g.y0, bottom: g.y1, left: g.x0, right: g.x1, rtl: false, glyphs: []};
      lines.push(cur);
    }
    cur.top = Math.min(cur.top, g.y0);
    cur.bottom = Math.max(cur.bottom, g.y1);
    cur.left = Math.min(cur.left, g.x0);
    cur.rtl = cur.rtl || g.rtl;
    cur.right = Math.max(cur.right, g.x1);
    cur.glyphs.push(g);
  });
  lines.forEach(function (l) {
    var main = l.glyphs[0], best = 0;
    l.glyphs.forEach(function (g) {
      var n = l.glyphs.filter(function (h) { return h.size === g.size && h.weight === g.weight; }).length;
      if (n > best) { best = n; main = g; }
    });
    var left = Infinity, text = '', lastRight = 0;
    l.glyphs.forEach(function (g) {
      left = Math.min(left, g.x0);
      if (text && g.x0 - lastRight > 0.2 * g.size) text += ' ';
      text += g.c;
      lastRight = g.x1;
    });
    // The characters as they stand from left to right.
    var visual = l.glyphs.slice().sort(function (a, b) { return (a.x0 + a.x1) - (b.x0 + b.x1); })
                  .map(function (g) { return g.c; }).join('');
    out.push({kind: 'line', left: left, top: l.top, baseline: main.baseline, height: l.bottom - l.top,
              font: main.font, size: main.size, weight: main.weight >= 600 ? 700 : 400,
              style: main.style, text: text, visual: visual, right: l.right,
              rtl: l.glyphs.some(function (g) { return g.rtl; })});
  });
  function box(kind, r) {
    out.push({kind: kind, left: r.left, top: r.top, width: r.width, height: r.height});
  }
  var all = document.querySelectorAll('*');
  for (var k = 0; k < all.length; k++) {
    var e = all[k];
    if (e.closest('head') || !visible(e)) continue;
    var st = getComputedStyle(e);
    var inline = st.display.indexOf('inline') === 0;
    var rects = inline ? Array.prototype.slice.call(e.getClientRects()) : [e.getBoundingClientRect()];
    if (st.display === 'list-item' && st.listStyleType !== 'none' && e.firstChild) {
      // The marker: beside the item's first line, ending at its content edge.
      var first = null;
      var w = document.createTreeWalker(e, NodeFilter.SHOW_TEXT, null);
      for (var n = w.nextNode(); n && !first; n = w.nextNode()) {
        if (!/\S/.test(n.data)) continue;
        range.selectNodeContents(n);
        var rr = range.getClientRects();
        if (rr.length) first = rr[0];
      }
      if (first) {
        var mw = parseFloat(st.fontSize) * 0.6;
        var at;
        if (st.direction === 'rtl') {
          // Right to left: beside the content's right edge.
          var rb = e.getBoundingClientRect();
          at = rb.right - parseFloat(st.paddingRight) - parseFloat(st.borderRightWidth) +
               parseFloat(st.fontSize) * 0.3;
        } else {
          var pad = parseFloat(st.paddingLeft) + parseFloat(st.borderLeftWidth);
          at = e.getBoundingClientRect().left + pad - mw - parseFloat(st.fontSize) * 0.3;
        }
        box('marker', {left: at, top: first.top, width: mw, height: first.height});
      }
    }
    if (e.tagName.toLowerCase() === 'img') { box('image', e.getBoundingClientRect()); continue; }
    var deco = st.textDecorationLine;
    if (deco && deco !== 'none') rects.forEach(function (r) { box('decoration', r); });
    var mark = st.textEmphasisStyle || st.webkitTextEmphasisStyle;
    if (mark && mark !== 'none' && inline) rects.forEach(function (r) { box('decoration', r); });
    var bg = st.backgroundColor;
    if (bg && bg !== 'transparent' && !/rgba\(.*,\s*0\)$/.test(bg))
      rects.forEach(function (r) { box('background', r); });
    if (['Top', 'Right', 'Bottom', 'Left'].some(function (side) {
          return parseFloat(st['border' + side + 'Width']) > 0 && st['border' + side + 'Style'] !== 'none';
        }))
      rects.forEach(function (r) { box('border', r); });
  }
  document.documentElement.setAttribute('data-cssref',
      encodeURIComponent(out.map(function (o) { return JSON.stringify(o); }).join('\n')));
})();
"""


def font_sheet(margin):
    faces = []
    for name, weight, style in FACES:
        path = os.path.join(FONT_DIR, name)
        faces.append('@font-face { font-family: "%s"; src: url("file://%s"); '
                     'font-weight: %s; font-style: %s; }' % (FAMILY, path, weight, style))
    faces.append('@font-face { font-family: "%s-cjk"; src: url("file://%s"); }' % (FAMILY, CJK))
    faces.append('html { font-family: "%s", "%s-cjk"; padding: %dpx; margin: 0; }'
                 % (FAMILY, FAMILY, margin))
    return "\n".join(faces)


def inject(text, margin):
    sheet = "<style type=\"text/css\">\n%s\n</style>" % font_sheet(margin)
    probe = ("<script type=\"text/javascript\">//<![CDATA[\n"
             "window.addEventListener('load', function () { document.fonts.ready.then(function () {"
             "%s }); });\n//]]></script>") % PROBE
    low = text.lower()
    at = low.find("<head")
    if at >= 0:
        at = low.find(">", at) + 1
        text = text[:at] + sheet + text[at:]
    else:
        at = low.find("<html")
        at = low.find(">", at) + 1
        text = text[:at] + "<head>" + sheet + "</head>" + text[at:]
    end = text.lower().rfind("</body>")
    if end < 0:
        end = text.lower().rfind("</html>")
    return text[:end] + probe + text[end:]


def browser(path):
    found = path or shutil.which("chromium-headless-shell") or shutil.which("chromium")
    if not found:
        print("cssref: no chromium-headless-shell", file=sys.stderr)
        sys.exit(3)
    return found


def run_chromium(exe, page, width, height, screenshot, profile):
    args = [exe, "--headless", "--disable-gpu", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--hide-scrollbars", "--user-data-dir=" + profile,
            "--allow-file-access-from-files", "--virtual-time-budget=5000",
            "--font-render-hinting=none", "--window-size=%d,%d" % (width, height)]
    if os.geteuid() == 0:
        args.append("--no-sandbox")  # Chromium refuses to run as root inside its sandbox
    url = "file://" + urllib.parse.quote(os.path.abspath(page))
    if screenshot:
        subprocess.run(args + ["--screenshot=" + os.path.abspath(screenshot), url],
                       capture_output=True, timeout=120, check=False)
    done = subprocess.run(args + ["--dump-dom", url], capture_output=True, timeout=120,
                          check=False)
    dom = done.stdout.decode("utf-8", "replace")
    key = 'data-cssref="'
    at = dom.find(key)
    if at < 0:
        print("cssref: the page script left no records\n" + done.stderr.decode(errors="replace")[-2000:],
              file=sys.stderr)
        sys.exit(1)
    end = dom.find('"', at + len(key))
    raw = dom[at + len(key):end].replace("&amp;", "&")
    return urllib.parse.unquote(raw)


def main(argv):
    opts = {"--width": 600, "--height": 800, "--margin": 24, "--screenshot": None, "--chromium": None}
    rest = []
    i = 0
    while i < len(argv):
        if argv[i] in opts:
            if i + 1 >= len(argv):
                print(__doc__, file=sys.stderr)
                return 2
            v = argv[i + 1]
            opts[argv[i]] = v if argv[i] in ("--screenshot", "--chromium") else int(v)
            i += 2
        else:
            rest.append(argv[i])
            i += 1
    if len(rest) not in (1, 2):
        print(__doc__, file=sys.stderr)
        return 2
    exe = browser(opts["--chromium"])
    with tempfile.TemporaryDirectory(prefix="cssref-") as tmp:
        if len(rest) == 2:
            # A book: its entries unpacked, so that the chapter's sheets and
            # pictures resolve as they do inside it.
            root = os.path.join(tmp, "book")
            with zipfile.ZipFile(rest[0]) as z:
                for info in z.infolist():
                    target = os.path.realpath(os.path.join(root, info.filename))
                    if not target.startswith(os.path.realpath(root) + os.sep):
                        continue  # an entry name leading out of the folder
                    z.extract(info, root)
            source = os.path.join(root, rest[1])
        else:
            source = rest[0]
        with open(source, encoding="utf-8", errors="replace") as f:
            text = f.read()
        base, ext = os.path.splitext(source)
        page = os.path.join(os.path.dirname(os.path.abspath(source)),
                            ".cssref-%d%s" % (os.getpid(), ext if ext in (".xhtml", ".html", ".htm") else ".xhtml"))
        with open(page, "w", encoding="utf-8") as f:
            f.write(inject(text, opts["--margin"]))
        try:
            records = run_chromium(exe, page, opts["--width"], opts["--height"], opts["--screenshot"],
                                   os.path.join(tmp, "profile"))
        finally:
            os.unlink(page)
    sys.stdout.write(records + ("\n" if records else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
