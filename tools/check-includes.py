#!/usr/bin/env python3
"""Checks two rules of the source layout and fails when either is broken.

1. A window's generated form header ("ui_ui_<Name>.h", made by uic from
   src/<lib>/ui_<Name>.ui) is included only by files of that library: its
   sources in src/<lib>/ and its own tests in tests/<lib>/. Callers in other
   libraries use the window's methods.
2. No file-level include circle: following the quoted includes between the
   project's own files never leads back to where it started.

Usage: tools/check-includes.py [checkout]   (default: the checkout above tools/)
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.inc')


def owner(rel):
    """The library a file belongs to: src/<lib>/… and tests/<lib>/… -> <lib>."""
    parts = rel.split('/')
    if len(parts) >= 3 and parts[0] in ('src', 'tests'):
        return parts[1]
    return None


def main():
    top = os.path.abspath(sys.argv[1] if len(sys.argv) > 1
                          else os.path.join(os.path.dirname(__file__), '..'))
    files = {}          # relative path -> text
    by_name = {}        # base name -> [relative paths]
    form_owner = {}     # "ui_ui_<Name>.h" -> library of the .ui
    for root in ('src', 'tests', 'tools'):
        for dirpath, dirnames, filenames in os.walk(os.path.join(top, root)):
            dirnames[:] = [d for d in dirnames if not d.startswith('build')]
            for name in filenames:
                rel = os.path.relpath(os.path.join(dirpath, name), top)
                if name.endswith('.ui') and root == 'src':
                    form_owner['ui_' + name[:-3] + '.h'] = owner(rel)
                if name.endswith(SOURCE_SUFFIXES):
                    with open(os.path.join(top, rel), encoding='utf-8', errors='replace') as f:
                        files[rel] = f.read()
                    by_name.setdefault(name, []).append(rel)

    problems = []
    graph = {}
    for rel, text in sorted(files.items()):
        edges = []
        for inc in INCLUDE.findall(text):
            base = os.path.basename(inc)
            lib = form_owner.get(base)
            if lib is not None and owner(rel) != lib:
                problems.append(f'{rel}: includes {base}, the generated form of a '
                                f'window of src/{lib}; give that window a method instead')
            here = os.path.normpath(os.path.join(os.path.dirname(rel), inc))
            if here in files:
                edges.append(here)
            elif len(by_name.get(base, [])) == 1:
                edges.append(by_name[base][0])
        graph[rel] = edges

    # Tarjan's strongly connected components, iteratively: every component of
    # more than one file (or a file including itself) is a circle.
    index, low, on_stack, stack, circles = {}, {}, set(), [], []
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
                    circles.append(sorted(comp))
    for comp in circles:
        problems.append('include circle: ' + ' <-> '.join(comp))

    for p in problems:
        print(p)
    if problems:
        print(f'check-includes: {len(problems)} problem(s)')
        return 1
    print(f'check-includes: {len(files)} files, no form header outside its library, no include circle')
    return 0


if __name__ == '__main__':
    sys.exit(main())
