#!/usr/bin/env python3
"""Fails when a source includes a header of a module its module does not
declare as a dependency, or a file of another module outside its Header/.

Usage: check_layering.py SOURCE_DIR LAYERING_TABLE
The table (written by CMake) has one line per module:
name|dir|dep,dep,...|kind|testdep,testdep,...
(kind "app" marks a kit of the app's platform). Test dependencies may be
included by the module's tests only (`*_test.*` files, files under a
Tests/ folder and the test-support modules under Classes/TestSupport/, which
only tests use), and take no part in the cycle check: a kit's tests may use
the test kit that stands on the kit.

Beside the declared graph it keeps the app's layers apart: the engine never
reaches an app kit, only Classes/EngineBridge of the app reaches the engine,
and neither the app kits nor Service/ reach Classes/; of the app kits only Platform/Web (the web view's layout)
uses the engine.
"""
import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.M)
EXTS = ('.cpp', '.c', '.h', '.hpp', '.inc')
# Folders outside the modules whose files use modules.
CONSUMERS = ('tools', 'bench')


def resolve(root, path, quote, inc):
    """The repository file an include names, as a path from root, or None.
    Quoted includes are looked up beside the including file first, as the
    compiler does, so "../Other/x.h" cannot slip past the check."""
    bases = [os.path.dirname(path)] if quote == '"' else []
    for base in bases + [root]:
        cand = os.path.normpath(os.path.join(base, inc))
        if os.path.isfile(cand):
            rel = os.path.relpath(cand, root)
            return None if rel.startswith('..') else rel.replace(os.sep, '/')
    return None


def check(root, table_lines):
    modules = {}
    app_kits = set()
    test_deps = {}
    for line in table_lines:
        line = line.strip()
        if not line:
            continue
        fields = line.split('|')
        name, folder, deps = fields[:3]
        if len(fields) > 3 and fields[3] == 'app':
            app_kits.add(name)
        modules[folder.rstrip('/')] = (name, {d for d in deps.split(',') if d})
        if len(fields) > 4:
            test_deps[folder.rstrip('/')] = {d for d in fields[4].split(',') if d}
    by_name = {v[0]: k for k, v in modules.items()}
    folders = sorted(modules, key=len, reverse=True)

    def owner(rel):
        for f in folders:
            if rel == f or rel.startswith(f + '/'):
                return f
        return None

    problems = []

    def includes(path):
        text = open(path, encoding='utf-8', errors='replace').read()
        for quote, inc in INCLUDE.findall(text):
            target = resolve(root, path, quote, inc)
            if target is not None:  # else a system or generated header
                yield inc, target

    def sources(folder):
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for fn in sorted(files):
                if fn.endswith(EXTS):
                    path = os.path.join(dirpath, fn)
                    yield path, os.path.relpath(path, root).replace(os.sep, '/')

    def is_test(rel):
        base = os.path.basename(rel)
        return ('_test.' in base or '/Tests/' in '/' + rel or
                rel.startswith('Classes/TestSupport/'))

    for folder in folders:
        name, deps = modules[folder]
        for path, rel in sources(folder):
            if owner(rel) != folder:
                continue  # belongs to a nested module
            allowed = deps | test_deps.get(folder, set()) if is_test(rel) else deps
            for inc, target in includes(path):
                tmod = owner(target)
                if tmod is None or tmod == folder:
                    continue
                tname = modules[tmod][0]
                if tname not in allowed:
                    problems.append(f'{rel}: includes {inc} of module {tname}, '
                                    f'which {name} does not depend on')
                elif '/Header/' not in '/' + target:
                    problems.append(f'{rel}: includes {inc}, a private file of {tname}')
    # Drivers and benchmarks may use any module, but only through Header/.
    for folder in CONSUMERS:
        for path, rel in sources(folder):
            if owner(rel) is not None:
                continue
            for inc, target in includes(path):
                tmod = owner(target)
                if tmod is not None and '/Header/' not in '/' + target:
                    problems.append(f'{rel}: includes {inc}, a private file of '
                                    f'{modules[tmod][0]}')
    # The declared graph itself must have no cycle.
    state = {}

    def visit(n, stack):
        if state.get(n) == 1:
            problems.append('dependency cycle: ' + ' -> '.join(stack + [n]))
            return
        if state.get(n) == 2 or n not in by_name:
            return
        state[n] = 1
        for d in sorted(modules[by_name[n]][1]):
            visit(d, stack + [n])
        state[n] = 2

    for n in sorted(by_name):
        visit(n, [])
    problems += layer_problems(modules, by_name, app_kits)
    return modules, problems


def layer_problems(modules, by_name, app_kits):
    """The rules between the engine, the app's platform kits and the app."""
    problems = []

    def top(folder):
        return folder.split('/')[0]

    def reach(name):
        seen, stack = set(), [name]
        while stack:
            n = stack.pop()
            for d in modules.get(by_name.get(n, ''), ('', set()))[1]:
                if d not in seen:
                    seen.add(d)
                    stack.append(d)
        return seen

    for folder in sorted(modules):
        name, deps = modules[folder]
        if top(folder) == 'Engine':
            for d in sorted(reach(name) & app_kits):
                problems.append(f'{folder}: the engine module {name} reaches the app kit {d}')
        if top(folder) == 'Classes' and folder != 'Classes/EngineBridge':
            for d in sorted(deps):
                if d in by_name and top(by_name[d]) == 'Engine':
                    problems.append(f'{folder}: {name} uses the engine module {d}; '
                                    'only Classes/EngineBridge may')
        if name in app_kits and folder != 'Platform/Web':
            for d in sorted(deps):
                if d in by_name and top(by_name[d]) == 'Engine':
                    problems.append(f'{folder}: the app kit {name} uses the engine module {d}; '
                                    'only Platform/Web may')
        if name in app_kits or top(folder) == 'Service':
            for d in sorted(deps):
                if d in by_name and top(by_name[d]) == 'Classes':
                    problems.append(f'{folder}: {name} uses the app module {d}')
    return problems


def self_test():
    """Runs the check on a scratch tree whose includes are known good or bad,
    so a check that quietly stops finding anything fails too."""
    cases = {
        '"Low/Header/low.h"': False,
        '<Low/Header/low.h>': False,
        '"../Low/Header/low.h"': False,
        '"Own.h"': False,
        '"Low/private.h"': True,
        '"../Low/private.h"': True,
        '"Side/Header/side.h"': True,
        '<Side/Header/side.h>': True,
        '"../Side/Header/side.h"': True,
    }
    failures = []
    with tempfile.TemporaryDirectory() as root:
        for rel in ('Low/Header/low.h', 'Low/private.h', 'Side/Header/side.h', 'Top/Own.h'):
            os.makedirs(os.path.join(root, os.path.dirname(rel)), exist_ok=True)
            open(os.path.join(root, rel), 'w').close()
        table = ['low|Low|', 'side|Side|', 'top|Top|low']
        for inc, bad in cases.items():
            with open(os.path.join(root, 'Top', 'top.cpp'), 'w') as f:
                f.write(f'#include {inc}\n')
            found = bool(check(root, table)[1])
            if found != bad:
                failures.append(f'self-test: #include {inc} ' +
                                ('passed' if bad else 'was flagged'))
        with open(os.path.join(root, 'Top', 'top.cpp'), 'w') as f:
            f.write('')
        if not check(root, ['low|Low|top', 'top|Top|low'])[1]:
            failures.append('self-test: a dependency cycle passed')
        # A test dependency: the low module's tests may include the side
        # module that stands on it, its library may not, and no cycle counts.
        test_table = ['low|Low|||side', 'side|Side|low||']
        for fn, bad in (('low_test.cpp', False), ('low.cpp', True)):
            with open(os.path.join(root, 'Low', fn), 'w') as f:
                f.write('#include "Side/Header/side.h"\n')
            if bool(check(root, test_table)[1]) != bad:
                failures.append(f'self-test: test dependency from {fn} ' +
                                ('passed' if bad else 'was flagged'))
            os.remove(os.path.join(root, 'Low', fn))
        # A test-support module's headers are test code: its test dependency
        # is allowed there, and only there.
        for rel, bad in (('Classes/TestSupport/Kit/Header/fixture.h', False), ('Classes/Other/other.h', True)):
            os.makedirs(os.path.join(root, os.path.dirname(rel)), exist_ok=True)
            with open(os.path.join(root, rel), 'w') as f:
                f.write('#include "Side/Header/side.h"\n')
            support_table = ['side|Side||', 'kit|Classes/TestSupport/Kit|||side', 'other|Classes/Other|||side']
            if bool(check(root, support_table)[1]) != bad:
                failures.append(f'self-test: test dependency from {rel} ' +
                                ('passed' if bad else 'was flagged'))
            os.remove(os.path.join(root, rel))
        # Layer rules: (table, whether a problem is expected).
        layer_cases = [
            (['kit|Platform/Kit||app', 'eng|Engine/Eng|kit|'], True),
            (['kit|Platform/Kit||app', 'mid|Engine/Mid|kit|', 'eng|Engine/Eng|mid|'], True),
            (['std|Platform/Std||', 'eng|Engine/Eng|std|'], False),
            (['eng|Engine/Eng||', 'ui|Classes/Reader|eng|'], True),
            (['eng|Engine/Eng||', 'br|Classes/EngineBridge|eng|', 'ui|Classes/Reader|br|'], False),
            (['ui|Classes/Reader||', 'kit|Platform/Kit|ui|app'], True),
            (['ui|Classes/Reader||', 'svc|Service/Svc|ui|'], True),
            (['kit|Platform/Kit||app', 'svc|Service/Svc|kit|'], False),
        ]
        for table_case, bad in layer_cases:
            if bool(check(root, table_case)[1]) != bad:
                failures.append('self-test: layers ' + ' '.join(table_case) +
                                (' passed' if bad else ' were flagged'))
        os.makedirs(os.path.join(root, 'bench'))
        for inc, bad in (('"Low/Header/low.h"', False), ('"Low/private.h"', True)):
            with open(os.path.join(root, 'bench', 'b.cpp'), 'w') as f:
                f.write(f'#include {inc}\n')
            if bool(check(root, table)[1]) != bad:
                failures.append(f'self-test: bench #include {inc} ' +
                                ('passed' if bad else 'was flagged'))
    return failures


def main():
    root, table = sys.argv[1], sys.argv[2]
    problems = self_test()
    modules, found = check(root, open(table, encoding='utf-8').readlines())
    problems += found
    for p in problems:
        print(p)
    print(f'{len(modules)} modules checked, {len(problems)} problems')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
