"""Bulk rows for load tests and the floor of a pull: `seed` writes plausible rows for one user in
three set-based statements, and `raw_pull` runs the pull's pages as the REST read would and times
them.

The seed runs with session_replication_role = replica, which skips the row triggers: the realtime
capture (nobody listens for seeded rows, and announcing each would flood the dispatcher) and the
change-sequence trigger, whose work it does itself: the owner's lock, then one number per row in
the order of `updated_at`; sessions are stamped as received a minute after their end (a device
online all along) and their owner is marked for the leaderboard's next refresh."""

import json
import time
import uuid

from psycopg import sql

from .rest import begin_as, wrap_rows

SYNCED = ("tasks", "pomodoro_sessions", "session_attributions")
MAX_ROWS = 1_000_000

# Ids are "<batch>-t-<n>" and "<batch>-s-<n>", so sessions and attributions reach their tasks by
# arithmetic and two seeds of the same user never collide.
SEED_TASKS = """
insert into public.tasks (id, user_id, title, notes, estimated_pomodoros, completed_pomodoros, is_completed,
                          completed_at, sort_order, tags, created_at, updated_at, change_seq)
select %(batch)s || '-t-' || n, %(uid)s, 'Seeded task ' || n,
       case when n %% 7 = 0 then 'Notes for task ' || n end,
       1 + n %% 4, n %% 5, n %% 3 = 0,
       case when n %% 3 = 0 then %(now)s - (%(tasks)s - n) * interval '37 seconds' end,
       n * 1000, case when n %% 4 = 0 then 'work' end,
       %(now)s - (%(tasks)s - n) * interval '37 seconds' - interval '1 day',
       %(now)s - (%(tasks)s - n) * interval '37 seconds',
       nextval('public.sync_change_seq')
from generate_series(1, %(tasks)s) n
"""

SEED_SESSIONS = """
insert into public.pomodoro_sessions (id, user_id, task_id, type, started_at, ended_at, duration_minutes, status,
                                      created_at, updated_at, received_at, change_seq)
select %(batch)s || '-s-' || n, %(uid)s,
       case when %(tasks)s > 0 then %(batch)s || '-t-' || (1 + n %% greatest(%(tasks)s, 1)) end,
       case when n %% 4 = 0 then 'short_break' else 'work' end,
       s.started, s.started + make_interval(mins => s.minutes), s.minutes, 'completed',
       s.started, s.started + make_interval(mins => s.minutes),
       s.started + make_interval(mins => s.minutes + 1), nextval('public.sync_change_seq')
from generate_series(1, %(sessions)s) n,
     lateral (select %(now)s - (%(sessions)s - n) * interval '31 minutes' - interval '30 minutes' as started,
                     case when n %% 4 = 0 then 5 else 25 end as minutes) s
"""

SEED_ATTRIBUTIONS = """
insert into public.session_attributions (session_id, task_id, user_id, created_at, updated_at, change_seq)
select %(batch)s || '-s-' || (1 + n %% %(sessions)s), %(batch)s || '-t-' || (1 + (n + n / %(sessions)s) %% %(tasks)s),
       %(uid)s, %(now)s - (%(attributions)s - n) * interval '29 seconds',
       %(now)s - (%(attributions)s - n) * interval '29 seconds', nextval('public.sync_change_seq')
from generate_series(0, %(attributions)s - 1) n
on conflict do nothing
"""


class BulkError(Exception):
    pass


def _count(body, name):
    value = body.get(name, 0)
    if not isinstance(value, int) or isinstance(value, bool) or not 0 <= value <= MAX_ROWS:
        raise BulkError(f"{name} must be a whole number from 0 to {MAX_ROWS}")
    return value


def _user(body):
    uid = body.get("user_id")
    if not isinstance(uid, str) or not uid:
        raise BulkError("user_id is required")
    try:
        return str(uuid.UUID(uid))
    except ValueError:
        raise BulkError("user_id must be a user's id (a UUID)")


async def seed(cloud, body):
    uid = _user(body)
    args = {"uid": uid, "tasks": _count(body, "tasks"), "sessions": _count(body, "sessions"),
            "attributions": _count(body, "attributions")}
    if args["attributions"] and not (args["tasks"] and args["sessions"]):
        raise BulkError("attributions need tasks and sessions to point at")
    t0 = time.monotonic()
    done = {}
    async with cloud.pool.connection() as conn:
        cur = await conn.execute("select substr(md5(random()::text), 1, 10), now()")
        args["batch"], args["now"] = await cur.fetchone()
        await conn.execute("set local session_replication_role = replica")
        await conn.execute("select public.sync_lock_owner(%s)", (uid,))
        for name, statement in (("tasks", SEED_TASKS), ("sessions", SEED_SESSIONS),
                                ("attributions", SEED_ATTRIBUTIONS)):
            if args[name]:
                cur = await conn.execute(statement, args)
                done[name] = cur.rowcount
            else:
                done[name] = 0
        if done["sessions"]:
            # What the skipped trigger would have done: the leaderboard's next refresh counts them.
            await conn.execute("insert into leaderboard_private.dirty (user_id) values (%s)", (uid,))
        await conn.commit()
        # Fresh statistics, as autovacuum would soon gather: without them the planner sorts the
        # user's whole table for each page instead of walking the (user_id, change_seq) index.
        for name, table in (("tasks", "tasks"), ("sessions", "pomodoro_sessions"),
                            ("attributions", "session_attributions")):
            if done[name]:
                await conn.execute(sql.SQL("analyze {}").format(sql.Identifier("public", table)))
        await conn.commit()
    return {**done, "batch": args["batch"], "ms": round((time.monotonic() - t0) * 1000, 1)}


async def raw_pull(cloud, body):
    uid = _user(body)
    table = body.get("table")
    if table not in SYNCED:
        raise BulkError("table must be one of " + ", ".join(SYNCED))
    page = body.get("page", 1000)
    if not isinstance(page, int) or isinstance(page, bool) or not 1 <= page <= 100_000:
        raise BulkError("page must be a whole number from 1 to 100000")
    claims = {"sub": uid, "role": "authenticated"}
    statement = wrap_rows(
        sql.SQL("(select * from {} where user_id = %s and change_seq > %s order by change_seq asc limit {}) _s")
        .format(sql.Identifier("public", table), sql.Literal(page)), sql.SQL("*"))
    rows = pages = 0
    cursor = 0
    t0 = time.monotonic()
    async with cloud.pool.connection() as conn:
        while True:
            # Each page its own transaction, as each REST request is.
            await begin_as(conn, "authenticated", claims, read_only=True)
            cur = await conn.execute(statement, (uid, cursor))
            text, count, _ = await cur.fetchone()
            await conn.rollback()
            pages += 1
            rows += count
            if count < page:
                break
            # The next cursor is the last row's number, read from the answer as a client reads it.
            cursor = json.loads(text)[-1]["change_seq"]
    return {"rows": rows, "pages": pages, "ms": round((time.monotonic() - t0) * 1000, 1)}
