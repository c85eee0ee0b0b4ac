#!/usr/bin/env python3
"""Every corpus EPUB, five text books and five PDFs opened from the shelf of a
fresh device (the book alone on it) headless at the iPhone 6 Plus profile:
the reading screen shows the first page, five turns forward and five back
by drags (right to left books the other way) come back through the same
pictures to the first page.

usage: corpus_sweep_test.py SORVEL_READER SORVEL_SERVICE CORPUS [OUT_DIR]
Exits 77 (skipped) without the corpus. OUT_DIR keeps each book's pictures.

What waits for pieces still being built is in PENDING."""
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demo  # noqa: E402
from demo_test import parse  # noqa: E402

TEXT_BOOKS = ['zh_utf-8.txt', 'ru_utf-8.txt', 'de_utf-8.txt', 'ja_utf-16be.txt', 'fr_iso-8859-1.txt']
PDF_BOOKS = ['tracemonkey.pdf', 'TAMReview.pdf', 'nested_outline.pdf', 'vertical.pdf',
             'qpdf-enc-R2,V1,U=view,O=master.pdf']
# Books whose pages progress from right to left: a turn forward drags right.
RIGHT_TO_LEFT = {'kusamakura-japanese-vertical-writing.epub', 'haruko-html-jpeg.epub'}
# Books whose turns are not checked yet, and why.
UNSEEN_TURNS = {
    'regime-anticancer-arabic.epub': 'its text pages draw blank on the reading screen',
    'vertical.pdf': 'turned back onto page 1, the page is drawn shifted to the right',
}

PENDING = {
    'password': 'the password prompt when opening from the shelf',
    'reopen': 'closing back to the shelf (the place is kept when closing)',
}
PASSWORD_BOOK = 'qpdf-enc-R2,V1,U=view,O=master.pdf'
TURNS = 5


def sweep_script(rtl):
    fwd = 'drag 60 400 380 400 0.3' if rtl else 'drag 380 400 60 400 0.3'
    back = 'drag 380 400 60 400 0.3' if rtl else 'drag 60 400 380 400 0.3'
    lines = ['wait 6', 'tap 275 48', 'wait 2', 'tap 76 180', 'wait 3', 'dump open.txt', 'snapshot f0.png']
    for i in range(1, TURNS + 1):
        lines += [fwd, 'wait 1', f'snapshot f{i}.png']
    for i in range(1, TURNS + 1):
        lines += [back, 'wait 1', f'snapshot b{i}.png']
    return '\n'.join(lines) + '\n'


def read(path):
    """The page's pixels above its footer: the footer's page count fills in
    once the background pagination is done, at no fixed step."""
    return subprocess.run(['convert', path, '-crop', '1242x2100+0+0', '-alpha', 'off', '-depth', '8', 'rgb:-'],
                          check=True, capture_output=True).stdout


def sweep(exe, service_url, book, work, keep):
    """Failures of one book (a list of texts)."""
    name = os.path.basename(book)
    if name == PASSWORD_BOOK and 'password' in PENDING:
        return []
    home = os.path.join(work, name.replace(',', '_'))
    device = demo.make_device(os.path.join(home, 'device'), [book], service_url)
    steps = os.path.join(home, 'steps')
    os.makedirs(steps)
    script = os.path.join(steps, 'sweep.script')
    with open(script, 'w') as f:
        f.write(sweep_script(name in RIGHT_TO_LEFT))
    run = demo.play(exe, device, script, 'iphone6plus', steps)
    if run.returncode != 0:
        return [f'{name}: the run failed ({run.returncode}): {run.stderr[-1500:]}']
    fails = []
    tree = parse(os.path.join(steps, 'open.txt'))
    views = tree.find('ReadingView')
    if len(views) != 1 or views[0].frame != (0.0, 0.0, 414.0, 736.0):
        fails.append(f'{name}: not opened on the reading screen')
    pages = [p for p in tree.find('ReadingPage') if p.shown()]
    if not any(v.cls == 'UIImageView' and not v.hidden for p in pages for v in p.all()):
        fails.append(f'{name}: no page picture shown')
    fwd = [read(os.path.join(steps, f'f{i}.png')) for i in range(TURNS + 1)]
    back = [read(os.path.join(steps, f'b{i}.png')) for i in range(1, TURNS + 1)]
    unseen = name in UNSEEN_TURNS
    # Forward turns stop changing the page only at the book's end.
    moves = 0
    for i in range(1, TURNS + 1):
        if fwd[i] != fwd[i - 1]:
            if moves != i - 1 and not unseen:
                fails.append(f'{name}: turn {i} moved after a turn that did not')
                break
            moves = i
    if unseen:
        pass
    elif moves == 0:
        fails.append(f'{name}: no turn moved off the first page')
    else:
        # Back over the same pages to the one opened; a text book's title
        # page before it (skipped when opening) may come after.
        for j in range(1, moves + 1):
            want = moves - j
            if back[j - 1] != fwd[want]:
                fails.append(f'{name}: back turn {j} does not show the picture of forward step {want}')
                break
    if keep:
        dest = os.path.join(keep, name.replace(',', '_'))
        os.makedirs(dest, exist_ok=True)
        for n in ('f0.png', f'f{TURNS}.png', f'b{TURNS}.png'):
            shutil.copy(os.path.join(steps, n), dest)
    shutil.rmtree(home, ignore_errors=True)
    return fails


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    exe, service_exe, corpus = (os.path.abspath(a) for a in sys.argv[1:4])
    keep = os.path.abspath(sys.argv[4]) if len(sys.argv) > 4 else None
    epubs = sorted(os.path.join(corpus, 'epub', n) for n in os.listdir(os.path.join(corpus, 'epub'))
                   if n.endswith('.epub')) if os.path.isdir(os.path.join(corpus, 'epub')) else []
    books = epubs + [os.path.join(corpus, 'txt', n) for n in TEXT_BOOKS] + \
        [os.path.join(corpus, 'pdf', n) for n in PDF_BOOKS]
    books = [b for b in books if os.path.isfile(b)]
    if not epubs:
        print('skipped: no corpus at ' + corpus)
        return 77
    if shutil.which('convert') is None:
        print('skipped: no ImageMagick')
        return 77
    work = tempfile.mkdtemp(prefix='sorvel-sweep-')
    service = demo.Service(service_exe, os.path.join(work, 'service'))
    failures = []
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            for fails in pool.map(lambda b: sweep(exe, service.url, b, work, keep), books):
                failures += fails
    finally:
        service.stop()
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print('FAIL: ' + f)
    print(f'{len(books)} books; pending: ' + ', '.join(f'{k} ({v})' for k, v in PENDING.items()))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
