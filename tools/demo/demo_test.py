#!/usr/bin/env python3
"""The reading road played headless: the account made at sorvel-service,
reading-demo.script at the iPhone 6 Plus profile on a fresh device with the
library's main book in Documents, each step's view tree checked, then the
files the reading screen keeps and what the service stored; then
reading-demo-ipad.script on a second device of the same account, which
must open at the phone's place and show its highlight.

usage: demo_test.py SORVEL_READER SORVEL_SERVICE DEMO_DIR LIBRARY [OUT_DIR]
LIBRARY is "sample" (the sample library, written for the run, played with
DEMO_DIR's scripts) or the corpus folder (moby-dick.epub, played with
DEMO_DIR/corpus's); exits 77 (skipped) without moby-dick.epub in
CORPUS/epub. OUT_DIR keeps the step pictures and trees to look at.

Steps whose pieces are still being built sit in PENDING: their pictures are
written, their checks are not run."""
import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demo  # noqa: E402
import libraries  # noqa: E402
import sample_library  # noqa: E402

# Step name -> what it waits for.
PENDING = {}

LINE = re.compile(r'^( *)(\S+) \((\S+) (\S+) (\S+) (\S+)\)(.*)$')


class View:
    def __init__(self, cls, frame, rest, parent):
        self.cls, self.frame, self.rest, self.parent, self.subs = cls, frame, rest, parent, []
        m = re.search(r' text="(.*)"', rest)
        self.text = m.group(1) if m else None
        m = re.search(r' offset=(\S+),(\S+)', rest)
        self.offset = (float(m.group(1)), float(m.group(2))) if m else None
        self.hidden = ' hidden' in rest

    def all(self):
        yield self
        for s in self.subs:
            yield from s.all()

    def find(self, cls):
        return [v for v in self.all() if v.cls == cls]

    def shown(self):
        v = self
        while v:
            if v.hidden:
                return False
            v = v.parent
        return True


def parse(path):
    root, stack = None, []
    with open(path, encoding='utf-8') as f:
        for line in f:
            m = LINE.match(line.rstrip('\n'))
            if not m:
                raise AssertionError(f'{path}: cannot read "{line.strip()}"')
            depth = len(m.group(1)) // 2
            del stack[depth:]
            parent = stack[-1] if stack else None
            v = View(m.group(2), tuple(float(m.group(i)) for i in range(3, 7)), m.group(7), parent)
            if parent:
                parent.subs.append(v)
            else:
                root = v
            stack.append(v)
    return root


def visible_panel(tree):
    """The reading panel the page scroll view shows, or None."""
    for scroll in tree.find('PageScrollView'):
        x = scroll.offset[0] if scroll.offset else 0
        for holder in scroll.subs:
            if holder.frame[0] == x and holder.frame[2] == scroll.frame[2]:
                panels = holder.find('ReadingPanel')
                if panels:
                    return panels[0]
    return None


def page_number(tree):
    """The number the visible panel's footer shows (right of the foot line)."""
    panel = visible_panel(tree)
    if not panel:
        return None
    for v in panel.all():
        if v.cls == 'UILabel' and v.text and v.text.split(' / ')[0].isdigit() and v.frame[1] > 600:
            return int(v.text.split(' / ')[0])
    return None


def form_fields(tree):
    """The sign-in form's e-mail and password fields (the shelf's search
    field is narrower)."""
    return [v for v in tree.find('UITextField') if v.shown() and v.frame[2] >= 300]


def sign_in_bar_shown(tree):
    """The shelf's sign-in bar (58 points high, a button and a hint) shows."""
    return any(v.frame[1] == 0 and v.frame[3] == 58 and any(s.cls == 'UIButton' for s in v.subs) and v.shown()
               for v in tree.find('UIView'))


class Checks:
    def __init__(self, lib=None):
        self.failures = []
        self.lib = lib

    def expect(self, step, ok, why):
        if not ok:
            self.failures.append(f'{step}: {why}')


def check_steps(trees, c):
    full = (0.0, 0.0, 414.0, 736.0)
    t = trees['launch']
    c.expect('launch', t.cls == 'UIWindow' and t.frame == full, f'the window is {t.cls} {t.frame}')
    t = trees['splash']
    c.expect('splash', any(v.cls == 'UIImageView' and v.frame == full and v.shown() for v in t.all()),
             'no full-screen picture shown')
    c.expect('splash', not t.find('ShelfCollectionView'), 'the shelf is there already')

    t = trees['shelf']
    shelves = t.find('ShelfCollectionView')
    c.expect('shelf', len(shelves) == 1, f'{len(shelves)} shelves')
    cells = t.find('BookShelfCollectionViewCell')
    c.expect('shelf', len(cells) == 1, f'{len(cells)} cells, not the one book')
    if cells:
        x, y, w, h = cells[0].frame
        # The tap at (76, 180) lands on the first cell.
        c.expect('shelf', x <= 76 <= x + w and y + 76 <= 180 <= y + 76 + h, f'the first cell is at {cells[0].frame}')
    c.expect('shelf', not t.find('ReadingView'), 'a book is open')

    t = trees['open']
    views = t.find('ReadingView')
    c.expect('open', len(views) == 1 and views[0].frame == full, 'no full-screen reading view')
    panel = visible_panel(t)
    c.expect('open', panel is not None, 'no reading panel shown')
    if panel:
        pages = panel.find('ReadingPage')
        c.expect('open', len(pages) == 1 and pages[0].frame == full, f'reading pages {[p.frame for p in pages]}')
        c.expect('open', any(v.cls == 'UIImageView' and v.frame == full for v in pages[0].all()) if pages else False,
                 'the page has no picture')
    opened = page_number(t)

    before = opened
    for step in ('tap-turn-1', 'tap-turn-2', 'tap-turn-3', 'drag-turn'):
        if step in PENDING:
            continue
        n = page_number(trees[step])
        c.expect(step, n is not None and (before is None or n == before + 1),
                 f'page {n} after page {before}')
        before = n
    if 'tap-turn-1' in PENDING:
        # Until the tap zones turn, the drag turns from the page opened.
        n = page_number(trees['drag-turn'])
        c.expect('drag-turn', n == (opened or 0) + 1, f'page {n} after page {opened}')

    if 'catalog' not in PENDING:
        c.expect('catalog', bool(trees['catalog'].find('CatalogListViewController') or
                                 [v for v in trees['catalog'].all() if 'Chapter' in v.cls]),
                 'no catalog shown')
    if 'chapter-1' not in PENDING:
        c.expect('chapter-1', page_number(trees['chapter-1']) not in (None, before), 'the page did not change')
    if 'selection' not in PENDING:
        # The selection menu (with its definition area) over the selected words.
        c.expect('selection', bool(trees['selection'].find('QVDictScrollView')), 'no selection menu shown')
    if 'closed-shelf' not in PENDING:
        t = trees['closed-shelf']
        cells = [v for v in t.find('BookShelfCollectionViewCell') if v.shown()]
        c.expect('closed-shelf', not t.find('ReadingView') and len(cells) == 1, 'not back on the shelf with the book')

    t = trees['sign-in']
    fields = form_fields(t)
    c.expect('sign-in', len(fields) == 2, f'{len(fields)} fields on the sign-in form')
    t = trees['signed-in']
    c.expect('signed-in', not form_fields(t), 'the sign-in form is still up')
    c.expect('shelf', sign_in_bar_shown(trees['shelf']), 'no sign-in bar on the shelf before signing in')
    c.expect('signed-in', not sign_in_bar_shown(t), 'the shelf still offers to sign in')

    # The bookmark pull marks the page: the bookmark ribbon shows on it.
    t = trees['bookmark']
    c.expect('bookmark', page_number(t) == page_number(trees['note']), 'the pull turned the page')
    panel = visible_panel(t)
    ribbons = [v for v in panel.all() if v.cls == 'UIImageView' and v.frame[1:] == (0.0, 14.0, 36.0)
               and v.shown() and ' alpha=0' not in v.rest] if panel else []
    c.expect('bookmark', bool(ribbons), 'no bookmark ribbon on the page')


def first_position(tree):
    """The first character of the shown page, as the reading view gives it."""
    for v in tree.find('ReadingView'):
        m = re.search(r' value="(-?\d+),(-?\d+),(-?\d+)"', v.rest)
        if m:
            return tuple(int(g) for g in m.groups())
    return None


def check_ipad(trees, phone, c):
    """The second device: the same book on its shelf, signed in, asked to go
    to the phone's place, there, and the highlight on chapter 1."""
    full = (0.0, 0.0, 768.0, 1024.0)
    t = trees['ipad-shelf']
    c.expect('ipad-shelf', len(t.find('BookShelfCollectionViewCell')) == 1, 'not the one book on the shelf')
    t = trees['ipad-signed-in']
    c.expect('ipad-signed-in', not form_fields(t), 'the sign-in form is still up')
    c.expect('ipad-signed-in', not sign_in_bar_shown(t), 'the shelf still offers to sign in')
    t = trees['ipad-open']
    c.expect('ipad-open', any(v.text and c.lib.chapter_3 in v.text for v in t.all() if v.cls == 'UILabel'),
             'no prompt to go to the place read on the phone')
    t = trees['ipad-same-place']
    views = t.find('ReadingView')
    c.expect('ipad-same-place', len(views) == 1 and views[0].frame == full, 'no full-screen reading view')
    want = first_position(phone['chapter-3'])
    got = first_position(t)
    c.expect('ipad-same-place', want is not None and got == want, f'first character {got}, the phone closed at {want}')
    t = trees['ipad-highlight']
    panel = visible_panel(t)
    marks = [v for v in panel.all() if v.cls == 'ReadingDigestView' and v.shown()] if panel else []
    c.expect('ipad-highlight', bool(marks), f'no highlight over "{c.lib.passage}" on the page')
    if marks:
        # The words open the chapter's text: the first rectangle is on its first line, at the left margin.
        top = min(marks, key=lambda v: v.frame[1])
        c.expect('ipad-highlight', top.frame[0] < 120 and top.frame[2] > 100, f'the highlight is at {top.frame}')


def check_service(folder, c):
    """What the service keeps of the phone's reading once it has closed."""
    db = sqlite3.connect(os.path.join(folder, 'service.db'))
    try:
        rows = db.execute('SELECT user_id, item FROM sync_progress').fetchall()
        c.expect('service', len(rows) == 1 and rows[0][0] == demo.EMAIL, f'progress rows {rows}')
        pos = None
        if rows:
            item = json.loads(rows[0][1])
            c.expect('service', item.get('Type') == 'PROGRESS' and len(item.get('RefPos', [])) == 5, f'progress {item}')
            if len(item.get('RefPos', [])) == 5:
                pos = tuple(int(x) for x in item['RefPos'][2:5])
        rows = db.execute('SELECT user_id, revision, items, comments, bookmarks FROM sync_notes').fetchall()
        c.expect('service', len(rows) == 1, f'{len(rows)} reading-data rows')
        if rows:
            user, revision, items, comments, bookmarks = rows[0]
            c.expect('service', user == demo.EMAIL and revision >= 1, f'reading data of {user} at revision {revision}')
            c.expect('service', comments == 1 and bookmarks == 1, f'{comments} digests, {bookmarks} bookmarks')
            for text in (c.lib.passage, c.lib.note, 'BOOKMARK'):
                c.expect('service', text in items, f'no "{text}" in the stored reading data')
        return pos
    finally:
        db.close()


def check_files(sandbox, c):
    """What the reading screen keeps of the book once it is closed."""
    found = {}
    for top, _, files in os.walk(sandbox):
        for name in files:
            if name in ('ReadingData.xml', 'BookSetting.plist', 'PageBreak.json'):
                found.setdefault(name, os.path.join(top, name))
    for name in ('ReadingData.xml', 'BookSetting.plist', 'PageBreak.json'):
        c.expect('files', name in found, f'no {name} under the sandbox')
    if 'ReadingData.xml' in found:
        text = open(found['ReadingData.xml'], encoding='utf-8').read()
        c.expect('files', c.lib.passage in text, 'the highlight is not in ReadingData.xml')
        c.expect('files', c.lib.note in text, 'the note is not in ReadingData.xml')
        c.expect('files', len(re.findall(r'<Bookmark\b', text)) == 1, 'not one bookmark in ReadingData.xml')
        # Uploaded on closing: the service's revision, nothing left to send.
        m = re.search(r'SyncRevision="(\d+)"', text)
        c.expect('files', m is not None and int(m.group(1)) >= 1, 'ReadingData.xml has no synchronised revision')
        c.expect('files', re.search(r'LocalModified="1"', text) is None, 'ReadingData.xml is still modified')
    if 'PageBreak.json' in found:
        info = json.load(open(found['PageBreak.json'], encoding='utf-8'))
        for key in ('revision', 'kernelVersion', 'fileLastModifyDate', 'BodyChFont', 'defaultChFont',
                    'defaultEnFont', 'readingStyle', 'pageCropRect', 'pageCropMirror', 'pageBreaks'):
            c.expect('files', key in info, f'PageBreak.json has no "{key}"')
        breaks = info.get('pageBreaks', {})
        # The phone's page at its font size, one count per chapter, all paginated.
        done = [k for k, v in breaks.items() if v and all(isinstance(n, int) and n >= 0 for n in v)]
        c.expect('files', bool(done), f'no table paginated whole in PageBreak.json ({list(breaks)[:3]})')


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    exe, service_exe, demo_dir = (os.path.abspath(a) for a in sys.argv[1:4])
    keep = sys.argv[5] if len(sys.argv) > 5 else None
    work = tempfile.mkdtemp(prefix='sorvel-demo-')
    if sys.argv[4] == 'sample':
        lib = libraries.sample(os.path.join(work, 'library'))
        sample_library.write(lib.folder)
    else:
        lib = libraries.corpus(os.path.abspath(sys.argv[4]))
        demo_dir = os.path.join(demo_dir, 'corpus')
    book = lib.main_file()
    if not os.path.isfile(book):
        print('skipped: no ' + book)
        shutil.rmtree(work, ignore_errors=True)
        return 77
    c = Checks(lib)
    service = demo.Service(service_exe, os.path.join(work, 'service'))
    try:
        c.expect('account', service.register(demo.EMAIL, demo.PASSWORD) == 0, 'the account was not made')
        steps = os.path.join(work, 'steps')
        phone = demo.make_device(os.path.join(work, 'phone'), [book], service.url)
        script = os.path.join(demo_dir, 'reading-demo.script')
        run = demo.play(exe, phone, script, 'iphone6plus', steps)
        if run.returncode != 0:
            print(run.stdout[-3000:], run.stderr[-3000:])
            return 1
        trees = {}
        for name in sorted(os.listdir(steps)):
            m = re.match(r'app-\d\d-(.+)\.txt$', name)
            if m:
                trees[m.group(1)] = parse(os.path.join(steps, name))
        want = [m.group(1) for m in re.finditer(r'dump app-\d\d-(\S+)\.txt', open(script).read())]
        missing = [s for s in want if s not in trees]
        c.expect('script', not missing, f'no tree written for {missing}')
        if not missing:
            check_steps(trees, c)
        check_files(phone, c)
        pos = check_service(os.path.join(work, 'service'), c)
        if not missing:
            c.expect('service', pos is not None and pos == first_position(trees['chapter-3']),
                     f'the stored place {pos} is not the phone\'s page {first_position(trees["chapter-3"])}')
        c.expect('launch', any(line.startswith('GET /hs/v0/startimage') for line in service.log),
                 'the splash never asked the local service')
        ipad = demo.make_device(os.path.join(work, 'ipad'), [book], service.url)
        script = os.path.join(demo_dir, 'reading-demo-ipad.script')
        run = demo.play(exe, ipad, script, 'ipad', steps)
        c.expect('ipad', run.returncode == 0, run.stderr[-2000:])
        if run.returncode == 0:
            ipad_trees = {s: parse(os.path.join(steps, f'app-{n}-{s}.txt'))
                          for n, s in re.findall(r'dump app-(\d\d)-(\S+)\.txt', open(script).read())}
            absent = [s for s in ('ipad-shelf', 'ipad-signed-in', 'ipad-open', 'ipad-same-place', 'ipad-highlight')
                      if s not in ipad_trees]
            c.expect('ipad', not absent, f'no tree written for {absent}')
            if not absent and not missing:
                check_ipad(ipad_trees, trees, c)
        if keep:
            os.makedirs(keep, exist_ok=True)
            for name in os.listdir(steps):
                if name.startswith('app-'):
                    shutil.copy(os.path.join(steps, name), keep)
    finally:
        service.stop()
        shutil.rmtree(work, ignore_errors=True)
    for f in c.failures:
        print('FAIL: ' + f)
    if PENDING:
        print('pending: ' + ', '.join(f'{k} ({v})' for k, v in PENDING.items()))
    return 1 if c.failures else 0


if __name__ == '__main__':
    sys.exit(main())
