#!/usr/bin/python3
"""Server-side costs of the cloud schema on the local test server: the bulk seed, the pull's raw
pages (the floor of a sync benchmark) and the four leaderboard procedures, cold (rebuilding the
aggregate) and warm.

    /usr/bin/python3 bench/cloud_server_cost.py [USERS] [SESSIONS_PER_USER]

Prints one line per figure (milliseconds); docs/performance.md keeps a run.
"""

import json
import os
import statistics
import subprocess
import sys
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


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
    users = int(sys.argv[1]) if len(sys.argv) > 1 else 200
    per_user = int(sys.argv[2]) if len(sys.argv) > 2 else 500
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
        ids = []
        for i in range(users):
            uid = s.call("/__test/users", {"email": f"u{i}@example.com"})["id"]
            ids.append(uid)
            s.call("/__test/seed", {"user_id": uid, "sessions": per_user})
        token = s.call("/__test/sessions", {"email": "u0@example.com"})["access_token"]
        procs = ("leaderboard_top", "leaderboard_meta", "pomodoro_distribution", "top_countries")

        def all_four():
            for p in procs:
                s.call(f"/rest/v1/rpc/{p}", {"tz_offset_minutes": 480}, key=s.anon, bearer=token)

        cold = timed(all_four)
        warm = [timed(all_four) for _ in range(5)]
        print(f"leaderboard, {users} users x {per_user} sessions: four procedures cold (aggregate rebuilt) "
              f"{cold:.0f} ms, warm median {statistics.median(warm):.0f} ms")
        for p in procs:
            runs = [timed(lambda p=p: s.call(f"/rest/v1/rpc/{p}", {"tz_offset_minutes": 480}, key=s.anon,
                                              bearer=token)) for _ in range(5)]
            print(f"  {p}: median {statistics.median(runs):.0f} ms")
    finally:
        s.close()


if __name__ == "__main__":
    main()
