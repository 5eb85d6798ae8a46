#!/usr/bin/env python3
"""Cost of SQLite's quick check and full integrity check on a store of 10,000 tasks.

The store gets the tasks and sessions tables and their indexes as src/data/local/records.h and
schema.cpp declare them, and 10,000 open tasks with titles and tags. Usage: bench/quick_check_cost.py
"""
import os
import re
import sqlite3
import statistics
import tempfile
import time
import uuid

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def columns(source, name):
    start = source.index("#define " + name)
    block = source[start:source.index("\n\n", start)].replace("\\\n", "")
    found = re.findall(r'X\(\w+, "(\w+)", column::\w+, \w+,\s*"((?:[^"\\]|\\.)*)"\)', block)
    return ", ".join('"%s" %s' % (c, d.replace('\\"', '"')) for c, d in found)


def main():
    records = open(os.path.join(ROOT, "src/data/local/records.h")).read()
    schema = open(os.path.join(ROOT, "src/data/local/schema.cpp")).read()
    indexes = re.findall(r'"(CREATE INDEX [^"]+ON (?:tasks|pomodoro_sessions) [^"]+)"', schema)
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "quillmere_db.sqlite")
        db = sqlite3.connect(path)
        db.execute("PRAGMA journal_mode=WAL")
        db.execute("CREATE TABLE tasks (%s, PRIMARY KEY (id))" % columns(records, "QM_TASK_COLUMNS"))
        db.execute("CREATE TABLE pomodoro_sessions (%s, PRIMARY KEY (id))" % columns(records, "QM_SESSION_COLUMNS"))
        for statement in indexes:
            db.execute(statement)
        now = 1750000000
        db.executemany(
            "INSERT INTO tasks (id, title, created_at, updated_at, sort_order, tags) VALUES (?, ?, ?, ?, ?, ?)",
            [(str(uuid.uuid4()), "Task number %d with a title" % i, now, now, i * 1000, "tag%d,work" % (i % 20))
             for i in range(10000)])
        db.commit()
        db.close()
        pages = os.path.getsize(path) // 4096
        for pragma in ("quick_check", "integrity_check"):
            wall, cpu = [], []
            for _ in range(7):
                db = sqlite3.connect(path)  # a fresh connection each time, as at start-up
                start, start_cpu = time.perf_counter(), time.process_time()
                db.execute("PRAGMA " + pragma).fetchall()
                wall.append((time.perf_counter() - start) * 1000)
                cpu.append((time.process_time() - start_cpu) * 1000)
                db.close()
            # CPU time as well: on a machine shared with other work the wall time mostly measures the wait.
            print("%s on %d pages: median %.1f ms CPU, %.1f ms wall (first run %.1f ms wall)"
                  % (pragma, pages, statistics.median(cpu), statistics.median(wall), wall[0]))


if __name__ == "__main__":
    main()
