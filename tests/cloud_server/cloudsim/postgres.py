"""A private PostgreSQL 15 cluster in a temporary folder, owned by this process.

The cluster listens on loopback only, on a free port, with its unix socket inside the folder.
PostgreSQL refuses to run as root, so when we are root its programs run as an unprivileged user
(postgres, else nobody) that owns the folder. Durability is switched off: the data dies with the
process anyway, and fsync is most of the start-up time.
"""

import asyncio
import ctypes
import glob
import os
import pwd
import shutil
import signal
import socket
import subprocess
import tempfile
import time

def _find_bin():
    """PostgreSQL 15 (Debian 12's) when present, else the newest installed major version."""
    if os.environ.get("QM_PG_BIN"):
        return os.environ["QM_PG_BIN"]
    found = sorted(glob.glob("/usr/lib/postgresql/*/bin/initdb"),
                   key=lambda p: int(p.split("/")[4]) if p.split("/")[4].isdigit() else 0)
    preferred = "/usr/lib/postgresql/15/bin/initdb"
    return os.path.dirname(preferred if preferred in found else (found[-1] if found else preferred))


PG_BIN = _find_bin()
PG_MAJOR = os.path.basename(os.path.dirname(PG_BIN))
PR_SET_PDEATHSIG = 1


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


try:
    # Loaded here, once: a child between fork and exec must not load libraries.
    _LIBC = ctypes.CDLL("libc.so.6", use_errno=True)
except OSError:
    _LIBC = None


def set_parent_death_signal(sig):
    """Ask Linux to send `sig` to this process when its parent dies."""
    if _LIBC is not None:
        _LIBC.prctl(PR_SET_PDEATHSIG, int(sig), 0, 0, 0)


def _unprivileged_user():
    for name in ("postgres", "nobody"):
        try:
            return pwd.getpwnam(name)
        except KeyError:
            continue
    raise RuntimeError("running as root and no unprivileged user (postgres, nobody) to run PostgreSQL")


class Cluster:
    def __init__(self):
        self.root = None
        self.data = None
        self.port = None
        self.proc = None
        self.user = None  # pwd entry when we drop privileges
        self.startup_seconds = {}

    # -- process plumbing -------------------------------------------------------------------

    def _preexec(self, death_signal):
        user = self.user

        def run():
            os.setpgrp()  # a Ctrl-C in the terminal reaches us, and we stop PostgreSQL in order
            if user is not None:
                os.setgroups([])
                os.setgid(user.pw_gid)
                os.setuid(user.pw_uid)
            # Set after the uid change, which clears it.
            set_parent_death_signal(death_signal)

        return run

    def _run(self, args):
        env = dict(os.environ, LC_ALL="C", LANG="C")
        if self.user is not None:
            env["HOME"] = self.root
        res = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env,
                             preexec_fn=self._preexec(signal.SIGKILL), cwd=self.root)
        if res.returncode != 0:
            raise RuntimeError(f"{os.path.basename(args[0])} failed ({res.returncode}):\n"
                               + res.stdout.decode(errors="replace"))

    # -- life cycle ---------------------------------------------------------------------------

    @staticmethod
    def remove_stale_folders():
        """Folders of servers that were killed outright (SIGKILL leaves no chance to clean up)."""
        for root in glob.glob(os.path.join(tempfile.gettempdir(), "qm-cloud-*")):
            try:
                with open(os.path.join(root, "server.pid")) as f:
                    pid = int(f.read().strip())
                os.kill(pid, 0)
                continue  # its server still runs
            except ProcessLookupError:
                pass
            except (OSError, ValueError):
                # No readable pid yet: a server may be starting right now; leave young folders.
                try:
                    if time.time() - os.stat(root).st_mtime < 3600:
                        continue
                except OSError:
                    continue
            shutil.rmtree(root, ignore_errors=True)

    def start(self):
        t0 = time.monotonic()
        self.remove_stale_folders()
        self.root = tempfile.mkdtemp(prefix="qm-cloud-")
        with open(os.path.join(self.root, "server.pid"), "w") as f:
            f.write(str(os.getpid()))
        self.data = os.path.join(self.root, "data")
        if os.geteuid() == 0:
            self.user = _unprivileged_user()
            os.chown(self.root, self.user.pw_uid, self.user.pw_gid)
        template = self._template()
        if template:
            self._run(["cp", "-a", template, self.data])
        else:
            self._initdb(self.data)
        t1 = time.monotonic()
        self.port = free_port()
        env = dict(os.environ, LC_ALL="C", LANG="C")
        log = open(os.path.join(self.root, "postgres.log"), "wb")
        self.proc = subprocess.Popen(
            [os.path.join(PG_BIN, "postgres"), "-D", self.data, "-p", str(self.port),
             "-c", "listen_addresses=127.0.0.1", "-c", f"unix_socket_directories={self.root}",
             "-c", "fsync=off", "-c", "synchronous_commit=off", "-c", "full_page_writes=off",
             "-c", "timezone=UTC", "-c", "max_connections=60", "-c", "shared_buffers=16MB",
             "-c", "logging_collector=off"],
            stdout=log, stderr=log, env=env, cwd=self.root,
            preexec_fn=self._preexec(signal.SIGQUIT))
        log.close()
        self._wait_ready()
        self.startup_seconds = {"cluster": t1 - t0, "postgres": time.monotonic() - t1}

    def _initdb(self, target):
        self._run([os.path.join(PG_BIN, "initdb"), "-D", target, "-U", "postgres",
                   "--auth=trust", "--no-sync", "--no-instructions", "-E", "UTF8", "--locale=C"])

    def _template(self):
        """A freshly initialised cluster kept in the temporary folder and copied for each server:
        a copy takes a tenth of initdb's time. Made once per user, atomically; used only when it
        is ours and private. QM_CLOUD_PG_TEMPLATE=0 turns it off."""
        if os.environ.get("QM_CLOUD_PG_TEMPLATE", "1") == "0":
            return None
        owner = self.user.pw_uid if self.user else os.geteuid()
        base = os.path.join(tempfile.gettempdir(), f"quillmere-pg{PG_MAJOR}-template-{owner}")
        path = os.path.join(base, "data")
        try:
            os.makedirs(base, 0o700, exist_ok=True)
            if self.user is not None and os.stat(base).st_uid != owner:
                os.chown(base, owner, self.user.pw_gid)
            st = os.stat(base)
            if st.st_uid != owner or st.st_mode & 0o077:
                return None
            if not self._is_template(path):
                fresh = os.path.join(base, f"data.{os.getpid()}")
                shutil.rmtree(fresh, ignore_errors=True)
                self._initdb(fresh)
                try:
                    os.rename(fresh, path)
                except OSError:  # another server made it meanwhile
                    shutil.rmtree(fresh, ignore_errors=True)
            return path if self._is_template(path) else None
        except OSError:
            return None

    @staticmethod
    def _is_template(path):
        try:
            with open(os.path.join(path, "PG_VERSION")) as f:
                return f.read().strip() == PG_MAJOR
        except OSError:
            return False

    def _wait_ready(self):
        sock = os.path.join(self.root, f".s.PGSQL.{self.port}")
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise RuntimeError("PostgreSQL exited at start:\n" + self.log_tail())
            if os.path.exists(sock):
                try:
                    import psycopg
                    with psycopg.connect(self.conninfo(), connect_timeout=2):
                        return
                except Exception:
                    pass
            time.sleep(0.02)
        raise RuntimeError("PostgreSQL did not start within 60 s:\n" + self.log_tail())

    def log_tail(self):
        try:
            with open(os.path.join(self.root, "postgres.log"), "rb") as f:
                return f.read()[-4000:].decode(errors="replace")
        except OSError:
            return ""

    def conninfo(self):
        return f"host={self.root} port={self.port} user=postgres dbname=postgres"

    def stop(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGINT)  # fast shutdown
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc = None
        if self.root:
            shutil.rmtree(self.root, ignore_errors=True)
            self.root = None


class Pool:
    """A few autocommit-off async connections handed out one request at a time."""

    def __init__(self, conninfo, size=8):
        self.conninfo = conninfo
        self.size = size
        self.queue = asyncio.Queue()
        self.all = []

    async def open(self):
        import psycopg
        for _ in range(self.size):
            conn = await psycopg.AsyncConnection.connect(self.conninfo)
            self.all.append(conn)
            self.queue.put_nowait(conn)

    async def close(self):
        for conn in self.all:
            try:
                await conn.close()
            except Exception:
                pass

    def connection(self):
        return _Lease(self)


class _Lease:
    def __init__(self, pool):
        self.pool = pool
        self.conn = None

    async def __aenter__(self):
        self.conn = await self.pool.queue.get()
        return self.conn

    async def __aexit__(self, *exc):
        conn = self.conn
        if conn.closed:
            import psycopg
            conn = await psycopg.AsyncConnection.connect(self.pool.conninfo)
            self.pool.all.append(conn)
        elif conn.info.transaction_status != 0:  # not idle: a failed or open transaction
            await conn.rollback()
        self.pool.queue.put_nowait(conn)
