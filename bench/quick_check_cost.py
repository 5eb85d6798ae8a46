#!/usr/bin/env python3
"""Cost of SQLite's quick check, the full integrity check and a writing `todo` command's pre-check on a
store of 10,000 tasks.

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
        def precheck(db):
            # What a writing `todo` command runs before it opens the store (core/store_check.cpp): the
            # integrity check and the row count of each table, on a read-only connection of its own.
            db.execute("PRAGMA integrity_check").fetchall()
            for (table,) in db.execute("SELECT name FROM sqlite_master WHERE type = 'table'").fetchall():
                db.execute('SELECT COUNT(*) FROM "%s"' % table).fetchall()

        uri = "file:%s?mode=ro" % path
        runs = (("PRAGMA quick_check (every open; the floor)", False, lambda db: db.execute("PRAGMA quick_check").fetchall()),
                ("PRAGMA integrity_check (what --check runs)", False,
                 lambda db: db.execute("PRAGMA integrity_check").fetchall()),
                ("todo pre-check: integrity check and row counts on its own read-only connection", True, precheck))
        for name, own_connection, work in runs:
            wall, cpu = [], []
            for _ in range(7):
                start, start_cpu = time.perf_counter(), time.process_time()
                # A fresh connection each time, as at start-up.
                db = sqlite3.connect(uri, uri=True) if own_connection else sqlite3.connect(path)
                if not own_connection:
                    start, start_cpu = time.perf_counter(), time.process_time()
                work(db)
                wall.append((time.perf_counter() - start) * 1000)
                cpu.append((time.process_time() - start_cpu) * 1000)
                db.close()
            # CPU time as well: on a machine shared with other work the wall time mostly measures the wait.
            print("%s, %d pages: median %.1f ms CPU, %.1f ms wall (first run %.1f ms wall)"
                  % (name, pages, statistics.median(cpu), statistics.median(wall), wall[0]))


if __name__ == "__main__":
    main()
