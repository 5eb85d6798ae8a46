#!/usr/bin/env python3
"""What a configured cloud project costs the window's cold start.

Starts two builds of Quillmere in turns on a private Xvfb display with a private session bus: one without
cloud settings and one configured for a cloud project (its module loaded, the keychain asked for a
stored session, the warm-up request started). Each start uses a copy of one store of 10,000 open
tasks; the time is from starting the process to its first painted frame (QUILLMERE_PROBE=first-frame).

Usage: bench/cloud_start_cost.py LOCAL_BUILD_DIR CONFIGURED_BUILD_DIR [ROUNDS]
Run it under dbus-run-session (the private session bus):
    dbus-run-session -- python3 bench/cloud_start_cost.py build/release build/release-cloud 15
"""
import os
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time
import uuid


def seed(binary, folder):
    subprocess.run([binary, "--check", "--data-dir", folder], check=True, capture_output=True)
    db = sqlite3.connect(os.path.join(folder, "quillmere_db.sqlite"))
    now = 1750000000
    db.executemany(
        "INSERT INTO tasks (id, title, created_at, updated_at, sort_order, tags) VALUES (?, ?, ?, ?, ?, ?)",
        [(str(uuid.uuid4()), "Task number %d with a title" % i, now, now, i * 1000, "tag%d,work" % (i % 20))
         for i in range(10000)])
    db.commit()
    db.close()


def start(binary, store, env):
    with tempfile.TemporaryDirectory() as folder:
        for name in os.listdir(store):
            shutil.copy(os.path.join(store, name), folder)
        begin = time.perf_counter()
        process = subprocess.Popen([binary, "--data-dir", folder], stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, env=env, text=True)
        for line in process.stdout:
            if line.strip() == "first-frame":
                elapsed = (time.perf_counter() - begin) * 1000
                break
        else:
            raise RuntimeError("%s drew no frame" % binary)
        process.stdout.close()
        _, _, usage = os.wait4(process.pid, 0)
        return elapsed, (usage.ru_utime + usage.ru_stime) * 1000


def main():
    local, configured = (os.path.abspath(os.path.join(d, "quillmere")) for d in sys.argv[1:3])
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 15
    xvfb = subprocess.Popen(["Xvfb", ":97", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            stderr=subprocess.DEVNULL)
    time.sleep(1)
    try:
        env = dict(os.environ, DISPLAY=":97", QT_QPA_PLATFORM="xcb", QUILLMERE_PROBE="first-frame",
                   XDG_CONFIG_HOME=tempfile.mkdtemp(), XDG_DATA_HOME=tempfile.mkdtemp())
        with tempfile.TemporaryDirectory() as store:
            seed(local, store)
            wall = {local: [], configured: []}
            cpu = {local: [], configured: []}
            for _ in range(rounds):
                for binary in (local, configured):
                    w, c = start(binary, store, env)
                    wall[binary].append(w)
                    cpu[binary].append(c)
                    time.sleep(0.3)
            # Processor time (all threads, until the process has quit after its first frame) is what the
            # start costs; the wall time on a shared machine mostly measures the wait for a core.
            for label, series in (("wall", wall), ("cpu", cpu)):
                a, b = statistics.median(series[local]), statistics.median(series[configured])
                print("%s: without cloud settings median %.1f ms, configured %.1f ms, ratio %.3f"
                      % (label, a, b, b / a))
                print("   without: %s" % ", ".join("%.0f" % t for t in series[local]))
                print("   configured: %s" % ", ".join("%.0f" % t for t in series[configured]))
    finally:
        xvfb.terminate()


if __name__ == "__main__":
    main()
