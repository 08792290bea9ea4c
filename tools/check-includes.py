#!/usr/bin/env python3
"""Checks two rules of the source layout and fails when either is broken.

1. A window's generated form header ("ui_ui_<Name>.h", made by uic from
   src/<lib>/ui_<Name>.ui) is included only by files of that library: its
   sources in src/<lib>/ and its own tests in tests/<lib>/. Callers in other
   libraries use the window's methods, and tests of other libraries find its
   controls by object name. A header that is allowed a form (a library's own
   test fixture, say) and is included by a file of another library hands that
   file the form too: the file is reported with the road to the form.
2. No file-level include circle: following the quoted includes between the
   project's own files never leads back to where it started.

Only src/, tests/ and tools/ are read; build folders (a name starting with
"build", or a folder holding CMakeCache.txt) and hidden folders are skipped,
so the generated headers of a build tree never count as the project's own.

Usage: tools/check-includes.py [checkout]   (default: the checkout above tools/)
Exit status 0 when both rules hold, 1 with one line per problem otherwise.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
ANY_INCLUDE = re.compile(r'^\s*#\s*include\s+[<"]([^">]+)[">]', re.M)
SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.inc')
ROOTS = ('src', 'tests', 'tools')


def owner(rel):
    """The library a file belongs to: src/<lib>/… and tests/<lib>/… -> <lib>.
    tests/support/… is the test support library's own ("support")."""
    parts = rel.split('/')
    if len(parts) >= 3 and parts[0] in ('src', 'tests'):
        return parts[1]
    return None


def skipped(dirpath, name):
    return (name.startswith(('build', '.'))
            or os.path.exists(os.path.join(dirpath, name, 'CMakeCache.txt')))


def read_checkout(top):
    """The project's sources (relative path -> text) and the generated form
    headers with the library of their .ui file."""
    files, form_owner = {}, {}
    for root in ROOTS:
        for dirpath, dirnames, filenames in os.walk(os.path.join(top, root)):
            dirnames[:] = sorted(d for d in dirnames if not skipped(dirpath, d))
            for name in sorted(filenames):
                rel = os.path.relpath(os.path.join(dirpath, name), top).replace(os.sep, '/')
                if name.endswith('.ui') and root == 'src' and owner(rel):
                    form_owner['ui_' + name[:-3] + '.h'] = owner(rel)
                if name.endswith(SOURCE_SUFFIXES):
                    with open(os.path.join(top, rel), encoding='utf-8', errors='replace') as f:
                        files[rel] = f.read()
    return files, form_owner


def resolve(rel, inc, files, by_name):
    """The project file an include names: beside the includer (or by its
    relative path), else the one file of that name, else of several the one
    of the includer's library. None for Qt's, the system's and generated
    headers."""
    here = os.path.normpath(os.path.join(os.path.dirname(rel), inc)).replace(os.sep, '/')
    if here in files:
        return here
    candidates = by_name.get(os.path.basename(inc), [])
    if len(candidates) == 1:
        return candidates[0]
    same = [c for c in candidates if owner(c) == owner(rel)]
    return same[0] if len(same) == 1 else None


def form_problems(files, form_owner, graph, includes):
    """Files that reach a form header of another library, directly or through
    project headers; each with the shortest road."""
    problems = []
    for rel in sorted(files):
        mine = owner(rel)
        seen, queue, reported = {rel}, [(rel, [])], set()
        while queue:
            node, road = queue.pop(0)
            for base in includes[node]:
                lib = form_owner.get(base)
                if lib is None or lib == mine or base in reported:
                    continue
                reported.add(base)
                through = ' through ' + ' -> '.join(road) if road else ''
                problems.append(f'{rel}: includes {base}{through}, the generated form of a window '
                                f'of src/{lib}; give that window a method, or find its controls by '
                                f'object name in a test')
            for nxt in graph[node]:
                if nxt not in seen:
                    seen.add(nxt)
                    queue.append((nxt, road + [nxt]))
    return problems


def circles(graph):
    """Tarjan's strongly connected components, iteratively: every component
    of more than one file (or a file including itself) is a circle."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for start in graph:
        if start in index:
            continue
        work = [(start, 0)]
        while work:
            node, i = work.pop()
            if i == 0:
                index[node] = low[node] = counter
                counter += 1
                stack.append(node)
                on_stack.add(node)
            edges = graph.get(node, [])
            if i < len(edges):
                work.append((node, i + 1))
                nxt = edges[i]
                if nxt not in index:
                    work.append((nxt, 0))
                elif nxt in on_stack:
                    low[node] = min(low[node], index[nxt])
                continue
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                comp = []
                while True:
                    w = stack.pop()
                    on_stack.discard(w)
                    comp.append(w)
                    if w == node:
                        break
                if len(comp) > 1 or node in graph.get(node, []):
                    found.append(sorted(comp))
    return found


def check(top):
    """The problems of the checkout at `top`, one line each, and the number of
    files read."""
    files, form_owner = read_checkout(top)
    by_name = {}
    for rel in files:
        by_name.setdefault(os.path.basename(rel), []).append(rel)
    graph, includes = {}, {}
    for rel, text in files.items():
        names = INCLUDE.findall(text)
        includes[rel] = [os.path.basename(inc) for inc in ANY_INCLUDE.findall(text)]
        edges = []
        for inc in names:
            target = resolve(rel, inc, files, by_name)
            if target is not None and target not in edges:
                edges.append(target)
        graph[rel] = edges
    problems = form_problems(files, form_owner, graph, includes)
    problems += ['include circle: ' + ' <-> '.join(comp) for comp in circles(graph)]
    return problems, len(files)


def main(argv):
    top = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), '..'))
    problems, count = check(top)
    for p in problems:
        print(p)
    if problems:
        print(f'check-includes: {len(problems)} problem(s)')
        return 1
    print(f'check-includes: {count} files, no form header outside its library, no include circle')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
