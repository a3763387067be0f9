#!/usr/bin/env python3
"""Counts what the layering rules do not show inside the queue: its files per folder, the
include circles among its classes (a .h/.cpp pair is one class), and the includes that point
up its floors (a class including one of a higher floor).

    python3 scripts/include-floors.py [src]

The floors of the queue, lowest first: queue/model, queue/files, queue (the scheduler),
queue/state. A tree where the queue is one folder is judged by where its classes went.
"""
import collections
import os
import re
import sys

root = sys.argv[1] if len(sys.argv) > 1 else 'src'
area = 'queue'
FLOORS = ['queue/model', 'queue/files', 'queue', 'queue/state']
# Where each class of the queue stands, for a tree that has it in one folder.
PLACED = {
    'queue/model': 'Queue Segment StatusCodes QCodeClass SCodeClass QStatusToText ModelProperties '
                   'ChildQueryResult FilepartsByFid CompactBytes ServerIDRegistry ServerIDSet RepairObject '
                   'CleanupItem QueueObjectDelegate JobStateCheck CleanupPatternsInterface '
                   'NewsgroupListQueueInterface QueueConnectionsInterface RepairBookkeepingInterface '
                   'SearchJobListsInterface UploadArticleSourceInterface PostProcessingFiles',
    'queue/files': 'ArticleDecodePool FilePartSpool FilePartWriter FileRangeWriter WrittenRangeFollower '
                   'IncompleteFileMark FileShortfall SetAsideFiles FinalFolderMove FileWriteController '
                   'QueueFileUtils FODObject DBFOD FODController',
    'queue/state': 'SaveRestoreController SaveStateScheduler SaveStateSnapshot DBSaveRestore RestoredJobStart',
}
placed = {name: floor for floor, names in PLACED.items() for name in names.split()}

include = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
edges = collections.defaultdict(set)   # class -> classes it includes
lines = collections.defaultdict(list)  # (class, included class) -> the including files
files = collections.Counter()
for folder, _, names in os.walk(os.path.join(root, area)):
    for name in names:
        if not name.endswith(('.h', '.cpp')):
            continue
        path = os.path.join(folder, name)
        rel = os.path.relpath(path, root)
        files[os.path.dirname(rel)] += 1
        cls = os.path.splitext(rel)[0]
        with open(path, errors='replace') as f:
            for line in f:
                m = include.match(line)
                if m and m.group(1).startswith(area + '/'):
                    target = os.path.splitext(m.group(1))[0]
                    if target != cls:
                        edges[cls].add(target)
                        lines[(cls, target)].append(rel)


def floor_of(cls):
    folder = os.path.dirname(cls)
    if folder != area:
        return folder
    return placed.get(os.path.basename(cls), area)


classes = sorted(set(edges) | {t for ts in edges.values() for t in ts})
# Tarjan's strongly connected components.
index, low, stack, on, circles = {}, {}, [], set(), []
sys.setrecursionlimit(10000)


def visit(v):
    index[v] = low[v] = len(index)
    stack.append(v)
    on.add(v)
    for w in edges[v]:
        if w not in index:
            visit(w)
            low[v] = min(low[v], low[w])
        elif w in on:
            low[v] = min(low[v], index[w])
    if low[v] == index[v]:
        comp = []
        while True:
            w = stack.pop()
            on.discard(w)
            comp.append(w)
            if w == v:
                break
        if len(comp) > 1:
            circles.append(sorted(comp))


for v in classes:
    if v not in index:
        visit(v)

print('files per folder:', ', '.join(f'{k} {v}' for k, v in sorted(files.items())))
print('classes in include circles:', sum(len(c) for c in circles))
for c in circles:
    print('  circle:', ' '.join(c))
up = [(f, t) for (c, t), fs in sorted(lines.items()) for f in fs
      if FLOORS.index(floor_of(c)) < FLOORS.index(floor_of(t))]
print('includes pointing up a floor:', len(up))
for f, t in up:
    print(f'  {f} -> {t}')
