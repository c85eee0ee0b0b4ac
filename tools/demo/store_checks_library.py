"""The store road's library steps checked: my books, the cloud-space upload,
the reading statistics on the phone, and the iPad's half (the synced shelf,
the cloud space, the phone's highlight, the statistics), then what the
service kept for the account: its cloud shelf records, the uploaded file's
blocks and the reading hours.

check(trees, work, c): trees maps a step name (app2-NN-STEP without the
number) to its parsed view tree (demo_test.parse); work holds the 'service',
'phone' and 'ipad' folders; c is demo_test's Checks with the library played
as c.lib (libraries.py)."""
import glob
import hashlib
import os
import re
import sqlite3
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demo_test  # noqa: E402

# The library's serial of 30 chapters.
SERIAL = '9001'


def side_loaded_name(c):
    """The file the phone side-loads and uploads."""
    return os.path.basename(c.lib.side_loaded)


def bought_titles(c):
    """The titles my books lists: both books and the serial."""
    return sorted([c.lib.main_title, c.lib.second_title, c.lib.serial_title])


def shown(tree):
    return [v for v in tree.all() if v.shown()]


def texts(tree):
    return [v.text for v in shown(tree) if v.text]


def has_text(tree, *parts):
    """Whether one shown text holds every part."""
    return any(all(p in t for p in parts) for t in texts(tree))


def count_text(tree, part):
    return sum(1 for t in texts(tree) if part in t)


def _db(work):
    return sqlite3.connect(os.path.join(work['service'], 'service.db'), timeout=30)


def _user(db):
    """The road's account: the one with reading hours or shelf records."""
    for sql in ('SELECT user_id FROM cloud_shelf LIMIT 1', 'SELECT user_id FROM purchase_items LIMIT 1'):
        row = db.execute(sql).fetchone()
        if row:
            return row[0]
    return None


def side_loaded_file(work, c):
    paths = glob.glob(os.path.join(work['phone'], 'Home', 'Documents', '**', side_loaded_name(c)), recursive=True)
    return paths[0] if paths else None


def check_service(work, c):
    db = _db(work)
    try:
        user = _user(db)
        c.expect('service', user is not None, 'the account has no purchases and no cloud shelf')
        if user is None:
            return
        # The cloud shelf holds the bought books, the serial and the side-loaded book.
        rows = db.execute('SELECT type, book_id, status FROM cloud_shelf WHERE user_id = ?', (user,)).fetchall()
        ids = {r[1] for r in rows}
        BOOKS = (c.lib.main, c.lib.second)
        for b in BOOKS + (SERIAL,):
            c.expect('service', b in ids, f'no cloud shelf record of {b} (records {sorted(ids)})')
        c.expect('service', any(b not in BOOKS + (SERIAL,) for b in ids),
                 f'no cloud shelf record of the side-loaded book (records {sorted(ids)})')

        # The upload: a file of the side-loaded book's name and digest, its
        # blocks joined giving the phone's file byte for byte.
        path = side_loaded_file(work, c)
        c.expect('service', path is not None, 'the side-loaded file left the phone')
        files = db.execute("SELECT id, name, sha1, size FROM drv_files WHERE user_id = ? AND type != 'folder'",
                           (user,)).fetchall()
        mine = [f for f in files if f[1] == side_loaded_name(c)]
        c.expect('service', len(mine) == 1, f'cloud files {[f[1] for f in files]}, not the upload once')
        if path and mine:
            data = open(path, 'rb').read()
            fid, _, sha1, size = mine[0]
            c.expect('service', sha1.lower() == hashlib.sha1(data).hexdigest() and size == len(data),
                     f'the cloud file is {size} bytes {sha1}, the phone\'s {len(data)}')
            blocks = db.execute('SELECT sha1 FROM blox_file_blocks WHERE file_id = ? ORDER BY idx', (fid,)).fetchall()
            folder = os.path.join(work['service'], 'blox', hashlib.sha1(user.encode()).hexdigest()[:16])
            joined = b''
            for (b,) in blocks:
                p = os.path.join(folder, b)
                joined += open(p, 'rb').read() if os.path.exists(p) else b''
            c.expect('service', joined == data, f'{len(blocks)} blocks of {len(joined)} bytes, not the file')

        # The reading statistics: the phone's reading time uploaded.
        seconds = db.execute('SELECT coalesce(sum(seconds), 0) FROM readstat_hours WHERE user_id = ?',
                             (user,)).fetchone()[0]
        c.expect('service', seconds >= 1, f'{seconds} s of reading uploaded')
    finally:
        db.close()


def check(trees, work, c):
    check_steps(trees, c)
    titles = shelf_titles(work['ipad'])
    want = sorted(bought_titles(c) + [os.path.splitext(side_loaded_name(c))[0]])
    c.expect('ipad-shelf', titles == want, f'the iPad\'s library holds {titles}, not {want}')
    check_service(work, c)


def window_frame(v):
    """The view's frame in window points (scroll offsets taken off)."""
    x, y, w, h = v.frame
    p = v.parent
    while p:
        ox, oy = p.offset or (0, 0)
        x, y = x + p.frame[0] - ox, y + p.frame[1] - oy
        p = p.parent
    return x, y, w, h


def on_screen(v, size):
    x, y, w, h = window_frame(v)
    return v.shown() and w > 0 and h > 0 and x < size[0] and y < size[1] and x + w > 0 and y + h > 0


def in_button(v):
    p = v.parent
    while p:
        if p.cls == 'UIButton':
            return True
        p = p.parent
    return False


def cell_texts(tree, cls, size):
    """Each shown cell of the class with texts, in screen order: its texts
    outside buttons, then its buttons' titles."""
    cells = sorted((v for v in tree.find(cls) if on_screen(v, size)), key=lambda v: window_frame(v)[1::-1])
    out = []
    for v in cells:
        labels = [t for t in v.all() if t.text and t.shown()]
        texts = [t.text for t in labels if not in_button(t)] + [t.text for t in labels if in_button(t)]
        if texts:
            out.append(texts)
    return out


def counter(tree, caption):
    """The number of a round counter on the statistics page ("N\\nCAPTION")."""
    for v in tree.all():
        m = re.fullmatch(r'([0-9.]+)\\n' + re.escape(caption), v.text or '')
        if m and v.shown():
            return float(m.group(1))
    return None


def shelf_titles(device):
    """The titles of the books on a device's shelf, from its library."""
    path = os.path.join(device, 'Home', 'Library', 'Application Support', 'UserData', 'BookManager.db')
    if not os.path.exists(path):
        return []
    db = sqlite3.connect(path)
    try:
        return sorted(r[0] for r in db.execute('SELECT Title FROM BookInfo WHERE NotOnShelf = 0'))
    finally:
        db.close()


PHONE, PAD = (414, 736), (768, 1024)


def check_my_books(trees, step, size, c):
    rows = cell_texts(trees[step], 'PurchasedBookViewCell', size)
    titles = [r[0] for r in rows if r]
    c.expect(step, sorted(titles) == bought_titles(c), f'purchased rows {titles}, not the two books and the serial')
    # The bought book shows its author; the serial is a row of its own.
    c.expect(step, any(c.lib.main_author in r for r in rows), f'{c.lib.main} without its author')
    return rows


def check_cloud_space(trees, step, size, c, action):
    t = trees[step]
    rows = cell_texts(t, 'CloudBookViewCell', size)
    c.expect(step, len(rows) == 1 and rows[0] and rows[0][0] == side_loaded_name(c),
             f'cloud space rows {rows}, not the upload alone')
    if rows:
        c.expect(step, action in rows[0], f'the upload\'s row offers {rows[0][1:]}, not "{action}"')
    c.expect(step, has_text(t, '10.0 GB'), 'no quota under the list')


def check_phone(trees, c):
    rows = check_my_books(trees, 'my-books', PHONE, c)
    # By time, newest first: the main book, bought first, is last.
    c.expect('my-books', rows and rows[-1][:2] == [c.lib.main_title, c.lib.main_author], f'rows by time {rows}')
    sort_bars = [v for v in trees['my-books'].find('QVSegmentedControl') if on_screen(v, PHONE)]
    c.expect('my-books', len(sort_bars) == 1, 'the sort bar is not in view')

    cats = cell_texts(trees['my-books-category'], 'BookCategoryViewCell', PHONE)
    c.expect('my-books-category', len(cats) == 2, f'category cells {cats}, not the books and the serials')
    c.expect('my-books-category', any('2' in r for r in cats) and any('1' in r for r in cats),
             f'category counts {cats}, not 2 books and 1 serial')

    rows = cell_texts(trees['category-books'], 'PurchasedBookViewCell', PHONE)
    c.expect('category-books', sorted(r[0] for r in rows if r) == sorted([c.lib.main_title, c.lib.second_title]),
             f'the category holds {rows}')

    check_cloud_space(trees, 'cloud-space', PHONE, c, '阅读')

    t = trees['read-on']
    c.expect('read-on', len(t.find('ReadingView')) == 1 and demo_test.visible_panel(t) is not None,
             f'{c.lib.main} is not open from my books')

    t = trees['read-books']
    c.expect('read-books', bool(t.find('UserReadedStatCell')), 'no summary over the read books')
    c.expect('read-books', has_text(t, c.lib.main_title), f'{c.lib.main} is not among the read books')

    check_stats(trees, 'reading-stats', c)


def check_stats(trees, step, c):
    t = trees[step]
    c.expect(step, bool(t.find('QVUserReadingStatView')), 'not the statistics screen')
    books, hours = counter(t, '本在读'), counter(t, '小时')
    c.expect(step, books is not None and books >= 1, f'{books} books read')
    c.expect(step, hours is not None and hours >= 1, f'{hours} hours read, not the phone\'s hour')
    # A reader who read has a ranking, not the nothing-read text.
    c.expect(step, has_text(t, '的读者') and not has_text(t, '还没有阅读记录'), 'the ranking reads as nothing read')


def check_ipad(trees, c):
    t = trees['ipad-signed-in']
    c.expect('ipad-signed-in', not demo_test.form_fields(t), 'the sign-in form is still up')
    cells = [v for v in trees['ipad-shelf'].find('BookShelfCollectionViewCell') if on_screen(v, PAD)]
    c.expect('ipad-shelf', len(cells) == 4, f'{len(cells)} cells on the synced shelf, not the three bought and the upload')
    c.expect('ipad-shelf', has_text(trees['ipad-shelf'], os.path.splitext(side_loaded_name(c))[0]),
             'the upload is not on the shelf')
    # The prompt names the place the phone read last (wherever the road left it).
    c.expect('ipad-open', has_text(trees['ipad-open'], '其他设备') and has_text(trees['ipad-open'], '页'),
             'no prompt to go to the place read on the phone')
    t = trees['ipad-highlight']
    panel = demo_test.visible_panel(t)
    marks = [v for v in panel.all() if v.cls == 'ReadingDigestView' and v.shown()] if panel else []
    c.expect('ipad-highlight', bool(marks), 'no highlight from the phone on the page')
    check_my_books(trees, 'ipad-my-books', PAD, c)
    check_cloud_space(trees, 'ipad-cloud-space', PAD, c, '下载')
    c.expect('ipad-read-books', has_text(trees['ipad-read-books'], c.lib.main_title),
             f'{c.lib.main} is not among the read books')
    check_stats(trees, 'ipad-reading-stats', c)


STEPS = ('my-books', 'my-books-category', 'category-books', 'cloud-space', 'read-on', 'read-books', 'reading-stats',
         'ipad-signed-in', 'ipad-shelf', 'ipad-open', 'ipad-highlight', 'ipad-my-books', 'ipad-cloud-space',
         'ipad-read-books', 'ipad-reading-stats')


def check_steps(trees, c):
    missing = [s for s in STEPS if s not in trees]
    c.expect('steps', not missing, f'no view tree of {missing}')
    if missing:
        return
    check_phone(trees, c)
    check_ipad(trees, c)
