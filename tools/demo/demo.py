#!/usr/bin/env python3
"""Plays the reading road: sorvel-service on 127.0.0.1 with a fresh data
folder, a phone with books in its Documents folder running
reading-demo.script at the iPhone 6 Plus profile, then an iPad on the same
service running reading-demo-ipad.script. Every step's picture and view tree
land in OUT_DIR as app-NN-STEP.png and app-NN-STEP.txt.

usage: demo.py SORVEL_READER SORVEL_SERVICE OUT_DIR BOOK...

The road opens the sample library's lamplighter.epub from the shelf's first
cell with this folder's scripts, or, without it, the corpus's moby-dick.epub
with corpus/'s (their taps follow the books' pages).
"""
import json
import os
import plistlib
import shutil
import subprocess
import sys
import tempfile
import threading
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
# The account of the road (the scripts type the same).
EMAIL, PASSWORD = 'reader@example.org', 'demo-password-1'


class Service:
    """sorvel-service on a free port of 127.0.0.1, its data in `folder`."""

    def __init__(self, exe, folder):
        os.makedirs(folder, exist_ok=True)
        self.log = []
        self.proc = subprocess.Popen(self.command(exe, folder), stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline().strip()
        if not line.startswith('listening 127.0.0.1:'):
            self.stop()
            raise RuntimeError(f'sorvel-service did not start: "{line}" {self.proc.stderr.read()[-2000:]}')
        self.url = 'http://' + line.split()[1] + '/'
        threading.Thread(target=self._drain, daemon=True).start()

    def command(self, exe, folder):
        return [exe, '--port', '0', '--data', folder]

    def register(self, email, password):
        """Makes the account both devices sign in to; answers the service's
        code (0 when made)."""
        body = urllib.parse.urlencode({'email': email, 'password': password}).encode()
        with urllib.request.urlopen(self.url + 'account/v0/register', body, timeout=30) as r:
            return json.loads(r.read().decode()).get('status', {}).get('code')

    def _drain(self):
        for line in self.proc.stderr:
            self.log.append(line.rstrip('\n'))

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def make_device(folder, books, service_url=None):
    """A device folder: the books in Documents and, with a service, the app
    pointed at it (the custom server setting) so nothing goes elsewhere."""
    docs = os.path.join(folder, 'Home', 'Documents')
    os.makedirs(docs, exist_ok=True)
    for b in books:
        shutil.copy(b, docs)
    if service_url:
        prefs = os.path.join(folder, 'Home', 'Library', 'Preferences')
        os.makedirs(prefs, exist_ok=True)
        with open(os.path.join(prefs, 'com.sorvel.reader.plist'), 'wb') as f:
            plistlib.dump({'serverURLConfig': 3, 'serverCustomURL': service_url}, f)
    return folder


def stock_shelf(exe, device, books, first):
    """Puts `books` on the device's shelf with `first` in the first cell: the
    others are taken in by a launch of their own, `first` after them, so it
    is the newest."""
    others = [b for b in books if os.path.basename(b) != os.path.basename(first)]
    make_device(device, others)
    if others:
        work = tempfile.mkdtemp(prefix='sorvel-stock-')
        with open(os.path.join(work, 'launch.script'), 'w') as f:
            f.write('wait 6\n')
        run = play(exe, device, os.path.join(work, 'launch.script'), 'iphone6plus', work)
        shutil.rmtree(work, ignore_errors=True)
        if run.returncode != 0:
            raise RuntimeError(f'taking in the books failed: {run.stderr[-2000:]}')
    make_device(device, [first])


def play(exe, device, script, profile, work, timeout=900):
    """Plays a copy of `script` in `work` (where its pictures and trees are
    written) on `device`; answers the finished process."""
    os.makedirs(work, exist_ok=True)
    copy = os.path.join(work, os.path.basename(script))
    if os.path.abspath(script) != copy:
        shutil.copy(script, copy)
    env = dict(os.environ, SORVEL_SANDBOX=device)
    return subprocess.run([exe, '--root', 'reader', '--profile', profile, '--headless', copy], cwd=work, env=env,
                          capture_output=True, text=True, timeout=timeout)


def first_book(books):
    """The book the road opens from the first cell, and the folder of the
    road scripts made for it."""
    for name, scripts in (('lamplighter.epub', HERE), ('moby-dick.epub', os.path.join(HERE, 'corpus'))):
        for b in books:
            if os.path.basename(b) == name:
                return b, scripts
    return books[0], HERE


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    reader, service_exe, out = (os.path.abspath(a) for a in sys.argv[1:4])
    books = [os.path.abspath(b) for b in sys.argv[4:]]
    work = tempfile.mkdtemp(prefix='sorvel-demo-')
    service = Service(service_exe, os.path.join(work, 'service'))
    failed = False
    try:
        print(f'== sorvel-service at {service.url}')
        service.register(EMAIL, PASSWORD)
        first, scripts = first_book(books)
        phone = make_device(os.path.join(work, 'phone'), [], service.url)
        stock_shelf(reader, phone, books, first)
        ipad = make_device(os.path.join(work, 'ipad'), [first], service.url)
        for device, script, profile in ((phone, 'reading-demo.script', 'iphone6plus'),
                                        (ipad, 'reading-demo-ipad.script', 'ipad')):
            run = play(reader, device, os.path.join(scripts, script), profile, os.path.join(work, 'steps'))
            if run.returncode != 0:
                print(f'{script} at {profile} failed ({run.returncode}):\n{run.stderr[-3000:]}')
                failed = True
                break
        os.makedirs(out, exist_ok=True)
        steps = os.path.join(work, 'steps')
        for name in sorted(os.listdir(steps)) if os.path.isdir(steps) else []:
            if name.startswith('app-'):
                shutil.copy(os.path.join(steps, name), out)
        print(f'== the reading road: {len([n for n in os.listdir(out) if n.endswith(".png")])} steps in {out}')
    finally:
        service.stop()
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
