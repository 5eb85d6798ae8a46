#!/usr/bin/python3
"""A local stand-in for the Supabase project Quillmere talks to, for tests and a playground.

    /usr/bin/python3 tests/cloud_server/server.py [--port N] [--playground]

Starts a private PostgreSQL 15, applies shim.sql, cloud/schema.sql and after_schema.sql, serves
the Auth, REST and Realtime subset Quillmere uses on 127.0.0.1, then prints one JSON line
{"url", "anon_key", "service_key", "jwt_secret"} on stdout. Stops on SIGTERM/SIGINT, when stdin
reaches EOF (outside the playground) and when the parent process dies. See README.md.
"""

import argparse
import asyncio
import json
import logging
import os
import secrets
import signal
import sys
import threading
import time

from aiohttp import web

sys.dont_write_bytecode = True  # keep the source tree clean
HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

from cloudsim import auth, catalog, faults, jwt, postgres, realtime, rest, testroutes  # noqa: E402
from cloudsim.common import ApiKeyError, require_apikey  # noqa: E402

BROWSER_PATHS = {"/auth/v1/verify", "/auth/v1/authorize", "/auth/v1/callback"}
PLAYGROUND_EMAIL = "test@example.com"
PLAYGROUND_PASSWORD = "quillmere"


class Cloud:
    """Everything a request handler needs."""

    def __init__(self, args):
        self.jwt_secret = args.jwt_secret or secrets.token_urlsafe(32)
        # Fixed times make the keys a function of the secret alone, so a playground started again
        # with the same --jwt-secret and --port serves the build made against it before.
        key_times = {"iat": 1767225600, "exp": 2082758400}  # 2026-01-01 to 2036-01-01
        self.anon_key = jwt.encode({"iss": "supabase-test", "role": "anon", **key_times}, self.jwt_secret)
        self.service_key = jwt.encode({"iss": "supabase-test", "role": "service_role", **key_times},
                                      self.jwt_secret)
        self.refresh_reuse_interval = args.refresh_reuse_interval
        self.schema_twice = args.apply_schema_twice
        self.max_rows = args.max_rows
        self.source_root = SOURCE_ROOT
        self.schema_path = args.schema
        self.conninfo = None
        self.url = None
        self.pool = None
        self.tables = {}
        self.base_tables = set()
        self.auth = auth.AuthStore(self)
        self.realtime = realtime.Hub(self)
        self.listener = None
        self.after_commit = faults.AfterCommit()


@web.middleware
async def gateway(request, handler):
    """The API gateway's part: CORS for browser pages and the API key on every API path."""
    if request.method == "OPTIONS":
        resp = web.Response(status=204)
    else:
        path = request.path
        try:
            # Links a browser follows carry no key, as on Supabase.
            if path.startswith(("/auth/v1/", "/rest/v1/")) and path not in BROWSER_PATHS:
                require_apikey(request.app["cloud"], request)
            fault = None if path.startswith("/__test/") else request.app["cloud"].after_commit.take(path)
            resp = await handler(request)
            if fault is not None:
                return await request.app["cloud"].after_commit.apply(fault, request, resp)
        except ApiKeyError as e:
            resp = e.response
        except web.HTTPException as e:
            resp = e
        except Exception:
            logging.exception("unhandled error on %s %s", request.method, request.path)
            resp = web.json_response({"message": "internal error of the test server"}, status=500)
    if isinstance(resp, web.WebSocketResponse):
        return resp
    resp.headers["Access-Control-Allow-Origin"] = "*"
    resp.headers["Access-Control-Allow-Headers"] = "*"
    resp.headers["Access-Control-Allow-Methods"] = "GET, POST, PATCH, DELETE, OPTIONS"
    resp.headers["Access-Control-Expose-Headers"] = "Content-Range, x-sb-error-code, X-Supabase-Api-Version"
    return resp


def read_sql(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


async def prepare_database(cloud, cluster, schema_path):
    import psycopg
    conn = await psycopg.AsyncConnection.connect(cluster.conninfo(), autocommit=True)
    try:
        await conn.execute(read_sql(os.path.join(HERE, "shim.sql")))
        for _ in range(2 if cloud.schema_twice else 1):
            await conn.execute(read_sql(schema_path))
        await conn.execute(read_sql(os.path.join(HERE, "after_schema.sql")))
        cloud.tables = await catalog.load(conn)
        cur = await conn.execute("select c.relname from pg_class c join pg_namespace n on n.oid = c.relnamespace "
                                 "where n.nspname = 'public' and c.relkind in ('r', 'p')")
        cloud.base_tables = {r[0] for r in await cur.fetchall()}
    finally:
        await conn.close()


def watch_stdin(loop, stop, cloud):
    """Commands on stdin, one a line, each acknowledged by one JSON line on stdout: a side channel
    that works while the HTTP listener is down. EOF stops the server.

        stop-http        close the listener and cut every connection   -> {"http":"stopped"}
        start-http       listen again on the same port                 -> {"http":"listening"}
        outage MS        stop-http now, start-http after MS ms          -> {"http":"stopped"}
    """

    async def command(line):
        word, _, arg = line.strip().partition(" ")
        try:
            if word == "stop-http":
                await cloud.listener.stop()
                answer = {"http": "stopped"}
            elif word == "start-http":
                await cloud.listener.start()
                answer = {"http": "listening"}
            elif word == "outage" and arg.strip().isdigit():
                await cloud.listener.outage(int(arg))
                answer = {"http": "stopped"}
            else:
                answer = {"error": f"unknown command: {line.strip()[:40]}"}
        except Exception as e:  # e.g. the port was taken meanwhile
            answer = {"error": str(e)}
        sys.stdout.write(json.dumps(answer) + "\n")
        sys.stdout.flush()

    def run():
        try:
            for raw in sys.stdin.buffer:
                line = raw.decode("utf-8", "replace")
                if line.strip():
                    asyncio.run_coroutine_threadsafe(command(line), loop)
        except (OSError, ValueError):
            pass
        loop.call_soon_threadsafe(stop.set)

    threading.Thread(target=run, daemon=True).start()


async def serve(args):
    t0 = time.monotonic()
    loop = asyncio.get_running_loop()
    stop = asyncio.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, stop.set)

    cloud = Cloud(args)
    cluster = postgres.Cluster()
    runner = None
    try:
        await loop.run_in_executor(None, cluster.start)
        cloud.conninfo = cluster.conninfo()
        t_pg = time.monotonic()
        await prepare_database(cloud, cluster, args.schema)
        t_schema = time.monotonic()
        cloud.pool = postgres.Pool(cluster.conninfo(), size=args.connections)
        await cloud.pool.open()
        await cloud.realtime.start()

        app = web.Application(middlewares=[gateway], client_max_size=16 * 1024 * 1024)
        app["cloud"] = cloud
        app.add_routes(auth.routes(cloud) + rest.routes(cloud) + realtime.routes(cloud) + testroutes.routes(cloud))
        runner = web.AppRunner(app, access_log=logging.getLogger("access") if args.verbose else None,
                               handle_signals=False)
        await runner.setup()
        cloud.listener = faults.Listener(runner, "127.0.0.1", args.port)
        await cloud.listener.start()
        cloud.url = f"http://127.0.0.1:{cloud.listener.port}"

        timings = {"cluster": round(cluster.startup_seconds["cluster"], 3),
                   "postgres": round(cluster.startup_seconds["postgres"], 3),
                   "schema": round(t_schema - t_pg, 3), "total": round(time.monotonic() - t0, 3)}
        print(f"cloud test server ready at {cloud.url} in {timings['total']} s "
              f"(cluster files {timings['cluster']} s, postgres {timings['postgres']} s, schema {timings['schema']} s)",
              file=sys.stderr, flush=True)
        sys.stdout.write(json.dumps({"url": cloud.url, "anon_key": cloud.anon_key,
                                     "service_key": cloud.service_key, "jwt_secret": cloud.jwt_secret}) + "\n")
        sys.stdout.flush()

        if args.playground:
            await playground(cloud)
        else:
            watch_stdin(loop, stop, cloud)
        await stop.wait()
    finally:
        if runner is not None:
            if cloud.listener is not None:
                await cloud.listener.stop()
            await cloud.realtime.stop()
            await runner.cleanup()
        if cloud.pool is not None:
            await cloud.pool.close()
        await loop.run_in_executor(None, cluster.stop)


async def playground(cloud):
    user = await cloud.auth.fetch_user(email=PLAYGROUND_EMAIL)
    if user is None:
        await cloud.auth.create_user(PLAYGROUND_EMAIL, PLAYGROUND_PASSWORD)
    page = f"{cloud.url}/__test/auth.html"
    print(f"""
Quillmere cloud playground (stop with Ctrl-C; all data is discarded)
  user:      {PLAYGROUND_EMAIL}  password: {PLAYGROUND_PASSWORD}
  sign-in:   {page}?email={PLAYGROUND_EMAIL}
  or cloud/auth.html against this server (sign-in links are printed here, not mailed):
             {cloud.url}/__test/cloud-auth.html
Build Quillmere against it:
  cmake -S . -B build/playground -G Ninja -DSUPABASE_URL={cloud.url} -DSUPABASE_ANON_KEY={cloud.anon_key} -DQM_AUTH_PAGE_URL={page}
  cmake --build build/playground --target quillmere && build/playground/quillmere --data-dir /tmp/qm-playground
""", file=sys.stderr, flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--port", type=int, default=0, help="HTTP port on 127.0.0.1 (0: a free one)")
    parser.add_argument("--playground", action="store_true",
                        help="create test@example.com, print the build line and run until Ctrl-C")
    parser.add_argument("--refresh-reuse-interval", type=float, default=10.0,
                        help="seconds a used refresh token still answers (GoTrue's default: 10)")
    parser.add_argument("--max-rows", type=int, default=1000,
                        help="rows a table read answers at most, as Supabase's db-max-rows (0: no cap)")
    parser.add_argument("--jwt-secret", help="sign with this secret instead of a random one (stable keys)")
    parser.add_argument("--connections", type=int, default=8, help="PostgreSQL connections for requests")
    parser.add_argument("--schema", default=os.path.join(SOURCE_ROOT, "cloud", "schema.sql"))
    parser.add_argument("--apply-schema-twice", action="store_true",
                        help="run cloud/schema.sql twice, as a project owner re-running it would")
    parser.add_argument("--verbose", action="store_true", help="log every request on stderr")
    args = parser.parse_args()
    logging.basicConfig(level=logging.INFO if args.verbose else logging.WARNING, stream=sys.stderr,
                        format="cloud-server: %(message)s")
    # A test that dies takes its server down (and the server its PostgreSQL).
    postgres.set_parent_death_signal(signal.SIGTERM)
    try:
        asyncio.run(serve(args))
    except Exception as e:
        print(f"cloud test server failed: {e}", file=sys.stderr, flush=True)
        sys.exit(1)


if __name__ == "__main__":
    main()
