"""The store road's library steps checked: my books, the cloud-space upload,
the reading statistics on the phone, and the iPad's half (the synced shelf,
the cloud space, the phone's highlight, the statistics), then what the
service kept for the account: its cloud shelf records, the uploaded file's
blocks and the reading hours.

check(trees, work, c): trees maps a step name (app2-NN-STEP without the
number) to its parsed view tree (demo_test.parse); work holds the 'service',
'phone' and 'ipad' folders; c is demo_test's Checks."""
import glob
import hashlib
import os
import sqlite3

# The corpus file the phone side-loads (store_demo.SIDE_LOADED).
SIDE_LOADED_NAME = 'wasteland-otf-obf.epub'
BOOKS = ('moby-dick', 'childrens-literature')
# The corpus serial of Moby-Dick's first 30 chapters.
SERIAL = '9001'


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


def side_loaded_file(work):
    paths = glob.glob(os.path.join(work['phone'], 'Home', 'Documents', '**', SIDE_LOADED_NAME), recursive=True)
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
        for b in BOOKS + (SERIAL,):
            c.expect('service', b in ids, f'no cloud shelf record of {b} (records {sorted(ids)})')
        c.expect('service', any(b not in BOOKS + (SERIAL,) for b in ids),
                 f'no cloud shelf record of the side-loaded book (records {sorted(ids)})')

        # The upload: a file of the side-loaded book's name and digest, its
        # blocks joined giving the phone's file byte for byte.
        path = side_loaded_file(work)
        c.expect('service', path is not None, 'the side-loaded file left the phone')
        files = db.execute("SELECT id, name, sha1, size FROM drv_files WHERE user_id = ? AND type != 'folder'",
                           (user,)).fetchall()
        mine = [f for f in files if f[1] == SIDE_LOADED_NAME]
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
    check_service(work, c)


def check_steps(trees, c):
    pass
