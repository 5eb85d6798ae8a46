#!/usr/bin/python3
"""Server-side costs of the cloud schema on the local test server: the bulk seed, the pull's raw
pages (the floor of a sync benchmark) and the leaderboard: a full rebuild of its figures, an
incremental refresh, the first call of an offset after a refresh (its standings computed), the four
procedures warm, and a call made while a full rebuild runs (a refresh must not block it).

    /usr/bin/python3 bench/cloud_server_cost.py [USERS] [SESSIONS_PER_USER]

Prints one line per figure (milliseconds); docs/performance.md keeps a run. Seeded sessions are 31
minutes apart and received a minute after their end, so all of them count.
"""

import json
import os
import statistics
import subprocess
import sys
import threading
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROCS = ("leaderboard_top", "leaderboard_meta", "pomodoro_distribution", "top_countries")


class Server:
    def __init__(self):
        self.proc = subprocess.Popen(["/usr/bin/python3", os.path.join(ROOT, "tests", "cloud_server", "server.py")],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        ready = json.loads(self.proc.stdout.readline())
        self.url, self.anon, self.service = ready["url"], ready["anon_key"], ready["service_key"]

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=30)

    def call(self, path, body, key=None, bearer=None):
        key = key or self.service
        headers = {"apikey": key, "Content-Type": "application/json",
                   "Authorization": "Bearer " + (bearer or key)}
        req = urllib.request.Request(self.url + path, data=json.dumps(body).encode(), method="POST", headers=headers)
        with urllib.request.urlopen(req, timeout=600) as resp:
            text = resp.read().decode()
            return json.loads(text) if text else None


def timed(fn):
    t0 = time.perf_counter()
    fn()
    return (time.perf_counter() - t0) * 1000


def main():
    users = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
    per_user = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    s = Server()
    try:
        big = s.call("/__test/users", {"email": "big@example.com"})["id"]
        seeded = s.call("/__test/seed", {"user_id": big, "tasks": 10000, "sessions": 100000, "attributions": 75000})
        print(f"seed 10,000 tasks + 100,000 sessions + 75,000 attributions: {seeded['ms']:.0f} ms")
        for table in ("tasks", "pomodoro_sessions", "session_attributions"):
            runs = [s.call("/__test/raw-pull", {"user_id": big, "table": table, "page": 1000}) for _ in range(3)]
            print(f"raw pull {table}: {runs[0]['rows']} rows in {runs[0]['pages']} pages, "
                  f"median {statistics.median(r['ms'] for r in runs):.0f} ms")

        s.call("/__test/reset", {})
        for i in range(users):
            uid = s.call("/__test/users", {"email": f"u{i}@example.com"})["id"]
            s.call("/__test/seed", {"user_id": uid, "sessions": per_user})
        token = s.call("/__test/sessions", {"email": "u0@example.com"})["access_token"]
        total = users * per_user

        def rpc(p, tz=480):
            return s.call(f"/rest/v1/rpc/{p}", {"tz_offset_minutes": tz}, key=s.anon, bearer=token)

        rebuilds = [s.call("/__test/leaderboard", {"rebuild": True})["rebuild_ms"] for _ in range(3)]
        print(f"leaderboard, {users} users x {per_user} sessions ({total:,}): full rebuild "
              f"median {statistics.median(rebuilds):.0f} ms")
        first = timed(lambda: rpc("leaderboard_meta"))
        print(f"  first call of an offset after a refresh (standings computed): {first:.0f} ms")
        # The floor: a trivial procedure through the same HTTP, JWT and transaction set-up.
        floor = [timed(lambda: s.call("/rest/v1/rpc/test_whoami", {}, key=s.anon, bearer=token)) for _ in range(7)]
        print(f"  floor (test_whoami): median {statistics.median(floor):.1f} ms")
        for p in PROCS:
            runs = [timed(lambda p=p: rpc(p)) for _ in range(7)]
            print(f"  {p} warm: median {statistics.median(runs):.1f} ms, max {max(runs):.1f} ms")

        # One user's new session, then the call a minute later that refreshes (incremental).
        me = s.call("/__test/users", {"email": "fresh@example.com"})["id"]
        s.call("/__test/seed", {"user_id": me, "sessions": 10})
        s.call("/__test/leaderboard", {"age_seconds": 61})
        incremental = timed(lambda: rpc("leaderboard_meta"))
        print(f"  call that refreshes after one user's new sessions (incremental + standings): {incremental:.0f} ms")

        # A reader during a full rebuild reads the previous figures without waiting for it.
        done = {}

        def rebuild():
            done["ms"] = s.call("/__test/leaderboard", {"rebuild": True})["rebuild_ms"]

        rpc("leaderboard_meta")
        worker = threading.Thread(target=rebuild)
        worker.start()
        time.sleep(0.2)
        during = [timed(lambda: rpc("leaderboard_top")) for _ in range(5)]
        worker.join()
        print(f"  leaderboard_top during a {done['ms']:.0f} ms rebuild: median {statistics.median(during):.1f} ms, "
              f"max {max(during):.1f} ms")
    finally:
        s.close()


if __name__ == "__main__":
    main()
