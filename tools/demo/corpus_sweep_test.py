#!/usr/bin/env python3
"""Every corpus EPUB, five text books and five PDFs (one with a password)
opened from the shelf of a fresh device (the book alone on it) headless at
the iPhone 6 Plus profile: the reading screen shows the first page, five
turns forward and five back by drags (right to left books the other way)
come back through the same pictures to the first page; two turns on, the
book is closed back to the shelf and opened again at that page, in the same
launch and in the next one. A PDF saved in reflow mode opens reflowed from
the shelf and turns by its reflowed pages.

usage: corpus_sweep_test.py SORVEL_READER SORVEL_SERVICE CORPUS [OUT_DIR]
Exits 77 (skipped) without the corpus. OUT_DIR keeps each book's pictures;
SWEEP_ONLY=TEXT sweeps only the books whose names contain TEXT."""
import concurrent.futures
import glob
import os
import plistlib
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demo  # noqa: E402
from demo_test import page_number, parse  # noqa: E402

TEXT_BOOKS = ['zh_utf-8.txt', 'ru_utf-8.txt', 'de_utf-8.txt', 'ja_utf-16be.txt', 'fr_iso-8859-1.txt']
PDF_BOOKS = ['tracemonkey.pdf', 'TAMReview.pdf', 'nested_outline.pdf', 'vertical.pdf',
             'qpdf-enc-R2,V1,U=view,O=master.pdf']
# Books whose pages progress from right to left: a turn forward drags right.
RIGHT_TO_LEFT = {'kusamakura-japanese-vertical-writing.epub', 'haruko-html-jpeg.epub',
                 'regime-anticancer-arabic.epub'}
# The password prompt's field and its OK button, and the user password.
PASSWORDS = {'qpdf-enc-R2,V1,U=view,O=master.pdf': 'view'}
PROMPT_FIELD, PROMPT_OK = 'tap 200 255', 'tap 270 302'
# The PDF also read in reflow mode, and its page count in fixed pages.
REFLOW_BOOK, FIXED_PAGES = 'tracemonkey.pdf', 14
TURNS = 5
# Turns on from the first page before closing, so the saved place is not it.
PLACE_TURNS = 2

OPEN_CELL = ['tap 275 48', 'wait 2', 'tap 76 180', 'wait 3']
# The reader's Escape key (a tap that shows the bars lands on a link of a
# contents page, wherever on the page it is made).
CLOSE = ['key escape', 'wait 2']


def opening(name):
    lines = list(OPEN_CELL)
    if name in PASSWORDS:
        lines += [PROMPT_FIELD, f'type {PASSWORDS[name]}', 'wait 0.5', PROMPT_OK, 'wait 3']
    return lines


def drags(rtl):
    fwd = 'drag 60 400 380 400 0.3' if rtl else 'drag 380 400 60 400 0.3'
    back = 'drag 380 400 60 400 0.3' if rtl else 'drag 60 400 380 400 0.3'
    return fwd, back


def sweep_script(name, rtl):
    fwd, back = drags(rtl)
    lines = ['wait 6'] + opening(name) + ['dump open.txt', 'snapshot f0.png']
    for i in range(1, TURNS + 1):
        lines += [fwd, 'wait 1', f'snapshot f{i}.png']
    for i in range(1, TURNS + 1):
        lines += [back, 'wait 1', f'snapshot b{i}.png']
    for _ in range(PLACE_TURNS):
        lines += [fwd, 'wait 1']
    lines += ['snapshot placed.png'] + CLOSE + ['dump closed.txt'] + opening(name)
    lines += ['snapshot reopened.png'] + CLOSE
    return '\n'.join(lines) + '\n'


def relaunch_script(name):
    return '\n'.join(['wait 2'] + opening(name) + ['snapshot relaunched.png'] + CLOSE) + '\n'


def reflow_script():
    fwd, back = drags(False)
    lines = ['wait 2'] + opening(REFLOW_BOOK) + ['dump r0.txt', 'snapshot r0.png']
    for i in range(1, TURNS + 1):
        lines += [fwd, 'wait 1', f'dump r{i}.txt', f'snapshot r{i}.png']
    for i in range(1, TURNS + 1):
        lines += [back, 'wait 1', f'dump rb{i}.txt', f'snapshot rb{i}.png']
    return '\n'.join(lines) + '\n'


def read(path):
    """The page's pixels above its footer: the footer's page count fills in
    once the background pagination is done, at no fixed step."""
    return subprocess.run(['convert', path, '-crop', '1242x2100+0+0', '-alpha', 'off', '-depth', '8', 'rgb:-'],
                          check=True, capture_output=True).stdout


def play(exe, device, steps, name, text):
    script = os.path.join(steps, name)
    with open(script, 'w') as f:
        f.write(text)
    return demo.play(exe, device, script, 'iphone6plus', steps)


def turns_retrace(name, fwd, back, fails, what='turn'):
    """The number of forward turns that moved (0 on a failure, noted). The
    forward turns move until the book's end, where they stop; the back turns
    show the forward pictures again down to the first one (a text book's
    title page, skipped when opening, may come after it). Neighbouring pages
    may look alike (blank ones), so any end that explains both walks will
    do."""
    if all(f == fwd[0] for f in fwd):
        fails.append(f'{name}: no {what} moved off the first page')
        return 0
    for end in range(TURNS, 0, -1):
        if all(fwd[k] == fwd[end] for k in range(end, TURNS + 1)) and \
                all(back[j - 1] == fwd[end - j] for j in range(1, end + 1)):
            return end
    fails.append(f'{name}: the {what}s back do not show the forward pictures again down to the first page')
    return 0


def reading_screen_shown(tree):
    views = tree.find('ReadingView')
    return len(views) == 1 and views[0].frame == (0.0, 0.0, 414.0, 736.0)


def book_config(device):
    found = glob.glob(os.path.join(device, 'Home', 'Library', 'Application Support', 'UserData', '*', 'Books', '*',
                                   'BookSetting.plist'))
    return found[0] if len(found) == 1 else None


def sweep(exe, service_url, book, work, keep):
    """Failures of one book (a list of texts)."""
    name = os.path.basename(book)
    home = os.path.join(work, name.replace(',', '_'))
    device = demo.make_device(os.path.join(home, 'device'), [book], service_url)
    steps = os.path.join(home, 'steps')
    os.makedirs(steps)
    run = play(exe, device, steps, 'sweep.script', sweep_script(name, name in RIGHT_TO_LEFT))
    if run.returncode != 0:
        return [f'{name}: the run failed ({run.returncode}): {run.stderr[-1500:]}']
    fails = []
    tree = parse(os.path.join(steps, 'open.txt'))
    if not reading_screen_shown(tree):
        fails.append(f'{name}: not opened on the reading screen')
    pages = [p for p in tree.find('ReadingPage') if p.shown()]
    if not any(v.cls == 'UIImageView' and not v.hidden for p in pages for v in p.all()):
        fails.append(f'{name}: no page picture shown')
    fwd = [read(os.path.join(steps, f'f{i}.png')) for i in range(TURNS + 1)]
    back = [read(os.path.join(steps, f'b{i}.png')) for i in range(1, TURNS + 1)]
    moves = turns_retrace(name, fwd, back, fails)

    # Closed on the shelf, opened again at the place it was left.
    placed = read(os.path.join(steps, 'placed.png'))
    if moves >= PLACE_TURNS and placed == fwd[0]:
        fails.append(f'{name}: the turns before closing did not move')
    if reading_screen_shown(parse(os.path.join(steps, 'closed.txt'))):
        fails.append(f'{name}: closing did not go back to the shelf')
    if read(os.path.join(steps, 'reopened.png')) != placed:
        fails.append(f'{name}: opened again, it is not at the page it was closed on')
    run = play(exe, device, steps, 'relaunch.script', relaunch_script(name))
    if run.returncode != 0:
        fails.append(f'{name}: the second launch failed ({run.returncode}): {run.stderr[-1500:]}')
    elif moves > PLACE_TURNS and read(os.path.join(steps, 'relaunched.png')) != placed:
        # (A shorter book was closed on its end page, which is no place in the text.)
        fails.append(f'{name}: in the next launch it does not open at the page it was closed on')

    if name == REFLOW_BOOK:
        fails += reflow(exe, device, steps, name)
    if keep:
        dest = os.path.join(keep, name.replace(',', '_'))
        os.makedirs(dest, exist_ok=True)
        for n in os.listdir(steps):
            if n.endswith('.png') and (n[:2] in ('f0', 'r0', 'r5') or n.startswith(('placed', 'relaunched'))):
                shutil.copy(os.path.join(steps, n), dest)
    shutil.rmtree(home, ignore_errors=True)
    return fails


def reflow(exe, device, steps, name):
    """The book's saved mode set to reflow, as the reader's reflow switch
    leaves it: the next opening from the shelf lays it out again into the
    screen's pages, which turn one by one."""
    config = book_config(device)
    if not config:
        return [f'{name}: no BookSetting.plist after closing']
    with open(config, 'rb') as f:
        setting = plistlib.load(f)
    setting['readingMode'] = 1
    with open(config, 'wb') as f:
        plistlib.dump(setting, f, fmt=plistlib.FMT_XML)
    run = play(exe, device, steps, 'reflow.script', reflow_script())
    if run.returncode != 0:
        return [f'{name}: the reflow launch failed ({run.returncode}): {run.stderr[-1500:]}']
    fails = []
    trees = [parse(os.path.join(steps, f'r{i}.txt')) for i in range(TURNS + 1)]
    if not reading_screen_shown(trees[0]):
        fails.append(f'{name} reflowed: not opened on the reading screen')
    labels = [v.text for v in trees[-1].all() if v.cls == 'UILabel' and v.text and ' / ' in v.text]
    totals = {int(t.split(' / ')[1]) for t in labels if t.split(' / ')[-1].isdigit()}
    if not totals or max(totals) <= FIXED_PAGES:
        fails.append(f'{name} reflowed: the pages are not reflowed ({labels})')
    numbers = [page_number(t) for t in trees]
    if None in numbers or any(b != a + 1 for a, b in zip(numbers, numbers[1:])):
        fails.append(f'{name} reflowed: the turns do not step one reflowed page ({numbers})')
    # Laid out backwards, a page before may break elsewhere than the same
    # page reached forwards: the back turns are checked by their numbers.
    back = [parse(os.path.join(steps, f'rb{i}.txt')) for i in range(1, TURNS + 1)]
    numbers_back = [page_number(t) for t in back]
    if None in numbers or numbers_back != [numbers[-1] - j for j in range(1, TURNS + 1)]:
        fails.append(f'{name} reflowed: the turns back do not step back one reflowed page ({numbers_back})')
    pictures = [read(os.path.join(steps, f'r{i}.png')) for i in range(TURNS + 1)]
    pictures += [read(os.path.join(steps, f'rb{i}.png')) for i in range(1, TURNS + 1)]
    if any(a == b for a, b in zip(pictures, pictures[1:])):
        fails.append(f'{name} reflowed: a turn left the page as it was')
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
    only = os.environ.get('SWEEP_ONLY')
    if only:
        books = [b for b in books if only in os.path.basename(b)]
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
    print(f'{len(books)} books swept')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
