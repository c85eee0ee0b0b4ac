#!/usr/bin/env python3
"""Writes the seed corpus of the library_db harness: small book databases
(the current schema with rows, a newer version, a foreign schema, an older
empty file), damaged bytes, and shelf order property lists.

Usage: make_library_db_seeds.py OUT_DIR (writes OUT_DIR/library_db)
"""
import os
import sqlite3
import sys
import tempfile

SCHEMA_V1 = """
CREATE TABLE BookInfo (ID INTEGER PRIMARY KEY AUTOINCREMENT, BookID TEXT NOT NULL DEFAULT '',
 Owner TEXT NOT NULL DEFAULT '', Title TEXT NOT NULL DEFAULT '', Author TEXT NOT NULL DEFAULT '',
 Editor TEXT NOT NULL DEFAULT '', BookURL TEXT NOT NULL DEFAULT '', CoverURL TEXT,
 Format INTEGER NOT NULL DEFAULT 0, BookType INTEGER NOT NULL DEFAULT 1,
 ContentType TEXT NOT NULL DEFAULT '', GroupID INTEGER NOT NULL DEFAULT 0,
 SortedIndex INTEGER NOT NULL DEFAULT 0, DownloadStatus INTEGER NOT NULL DEFAULT 0,
 ReadingProgress INTEGER NOT NULL DEFAULT -1, NewChapters INTEGER NOT NULL DEFAULT 0,
 NotAutoUpload INTEGER NOT NULL DEFAULT 0, NotOnShelf INTEGER NOT NULL DEFAULT 0,
 VerticalWriting INTEGER NOT NULL DEFAULT 0, Districts TEXT NOT NULL DEFAULT '');
CREATE TABLE BookGroup (GroupID INTEGER PRIMARY KEY AUTOINCREMENT,
 GroupName TEXT NOT NULL DEFAULT '', SortedIndex INTEGER NOT NULL DEFAULT 0);
"""


def database(path, script, version, rows=()):
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    db.execute('PRAGMA page_size=512')
    db.executescript(script)
    for sql, args in rows:
        db.execute(sql, args)
    db.execute('PRAGMA user_version=%d' % version)
    db.commit()
    db.execute('VACUUM')
    db.close()
    with open(path, 'rb') as f:
        return f.read()


def main():
    out = os.path.join(sys.argv[1], 'library_db')
    os.makedirs(out, exist_ok=True)
    tmp = tempfile.mkdtemp()
    book = ('insert into BookInfo (BookID,Owner,Title,BookURL,Format,ContentType,GroupID,'
            'SortedIndex,DownloadStatus,Districts) values (?,?,?,?,?,?,?,?,?,?)')
    rows = [
        (book, ('zabc', '', "'); drop table BookInfo; --", '../../x.txt', 1, '', 1, 5, 5, 'TW\nHK')),
        (book, ('ABC', '', 'Dup', 'a.epub', 3, '', 0, 9, 5, '')),
        (book, ('1203', 'u@x', 'Store', '', 3, 'full', 0, -3, 2, '')),
        (book, ('', '', '', '/etc/passwd', 2, '', 0, 0, 6, '')),
        ('insert into BookGroup (GroupName, SortedIndex) values (?, ?)', ('g"1', 1)),
        ('insert into BookInfo (ID, BookID, Title) values (?, ?, ?)', (9223372036854775807, 'zmax', 7)),
    ]
    seeds = {
        'v1-rows.db': database(os.path.join(tmp, 'a.db'), SCHEMA_V1, 1, rows),
        'v1-empty.db': database(os.path.join(tmp, 'b.db'), SCHEMA_V1, 1),
        'newer.db': database(os.path.join(tmp, 'c.db'), SCHEMA_V1, 9, rows[:2]),
        'foreign.db': database(os.path.join(tmp, 'd.db'),
                               'CREATE TABLE BookInfo (ID INTEGER PRIMARY KEY, Other BLOB);', 1),
        'older.db': database(os.path.join(tmp, 'e.db'), 'CREATE TABLE Notes (A);', 0),
    }
    seeds['damaged.db'] = seeds['v1-rows.db'][:700] + bytes(range(256)) * 2
    seeds['garbage.bin'] = b'no database at all\n' * 20
    seeds['order.plist'] = (
        b'<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict>'
        b'<key>1</key><integer>100</integer><key>2</key><real>1e300</real>'
        b'<key>3</key><string>7</string><key>4</key><true/><key>-1</key><integer>-5</integer>'
        b'<key>9223372036854775807</key><integer>9223372036854775807</integer>'
        b'</dict></plist>\n')
    seeds['deep.plist'] = (b'<plist><dict><key>1</key>' + b'<array>' * 600 + b'</array>' * 600 +
                           b'</dict></plist>')
    seeds['array.plist'] = b'<plist><array><integer>1</integer></array></plist>'
    seeds['empty'] = b''
    for name, data in seeds.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
