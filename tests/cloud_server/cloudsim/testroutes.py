"""Routes under /__test/ that tests use to arrange the server. All but the sign-in page need the
service key; the sign-in page is what a browser opens, so it only mints a session when the service
key comes with it and otherwise signs in with a password like any page of a project would."""

import asyncio
import html
import json
import os
import time
import urllib.parse

import psycopg
from aiohttp import web
from psycopg import sql

from . import bulk, catalog, faults, postgres
from .auth import AuthError, error_response, redirect
from .common import ApiKeyError, json_response, raw_query, require_apikey


def _callback(session, kind="magiclink"):
    fields = {"access_token": session["access_token"], "expires_at": str(session["expires_at"]),
              "expires_in": str(session["expires_in"]), "refresh_token": session["refresh_token"],
              "token_type": "bearer", "type": kind}
    return "quillmere://login-callback#" + urllib.parse.urlencode(sorted(fields.items()))


async def _body(request):
    try:
        body = json.loads(await request.text() or "{}")
    except ValueError:
        raise AuthError(400, "bad_json", "Could not parse request body as JSON")
    if not isinstance(body, dict):
        raise AuthError(400, "bad_json", "Could not parse request body as JSON")
    return body


async def _user_by_email(cloud, email):
    if not isinstance(email, str) or not email:
        raise AuthError(400, "validation_failed", "email is required")
    user = await cloud.auth.fetch_user(email=email)
    if user is None:
        raise AuthError(404, "user_not_found", f"no user with email {email}")
    return user


async def create_user(cloud, request):
    body = await _body(request)
    email, password = body.get("email"), body.get("password")
    if not isinstance(email, str) or "@" not in email:
        raise AuthError(400, "validation_failed", "a valid email is required")
    if password is not None and not isinstance(password, str):
        raise AuthError(400, "validation_failed", "password must be text")
    try:
        user_id = await cloud.auth.create_user(email, password)
    except psycopg.errors.UniqueViolation:
        raise AuthError(422, "email_exists", "A user with this email address has already been registered")
    return json_response({"id": user_id, "email": email})


async def mint_session(cloud, request):
    body = await _body(request)
    user = await _user_by_email(cloud, body.get("email"))
    expires_in = body.get("expires_in", 3600)
    if not isinstance(expires_in, int) or isinstance(expires_in, bool) or expires_in < 1:
        raise AuthError(400, "validation_failed", "expires_in must be a positive whole number of seconds")
    return json_response(await cloud.auth.start_session(user, expires_in, "magiclink"))


async def revoke(cloud, request):
    body = await _body(request)
    user_id = body.get("user_id")
    if not isinstance(user_id, str) or not user_id:
        raise AuthError(400, "validation_failed", "user_id is required")
    cloud.auth.revoke_user(user_id)
    return web.Response(status=204)


async def reset(cloud, request):
    tables = sorted(name for name in cloud.tables if name in cloud.base_tables)
    async with cloud.pool.connection() as conn:
        if tables:
            await conn.execute(sql.SQL("truncate {}").format(
                sql.SQL(", ").join(sql.Identifier("public", t) for t in tables)))
        await conn.execute("truncate realtime_test.changes")
        # The leaderboard forgets the emptied tables and runs on real time again; its next call
        # refreshes.
        await conn.execute("truncate leaderboard_private.dirty, leaderboard_private.members, "
                           "leaderboard_private.slots, leaderboard_private.ranked, leaderboard_private.ranked_ready")
        await conn.execute("update realtime_test.leaderboard_clock set fixed_now = null")
        await conn.execute("update leaderboard_private.refresh_state set refreshed_at = '-infinity', "
                           "attempted_at = null, failed_at = null, last_error = null")
        await conn.execute("alter table leaderboard_private.slots drop constraint if exists test_refresh_fails")
        await conn.commit()
    cloud.after_commit.clear()
    return web.Response(status=204)


async def configure(cloud, request):
    body = await _body(request)
    if "refresh_reuse_interval" in body:
        value = body["refresh_reuse_interval"]
        if not isinstance(value, (int, float)) or isinstance(value, bool) or value < 0:
            raise AuthError(400, "validation_failed", "refresh_reuse_interval must be a number of seconds >= 0")
        cloud.refresh_reuse_interval = float(value)
    if "max_rows" in body:
        value = body["max_rows"]
        if not isinstance(value, int) or isinstance(value, bool) or value < 0:
            raise AuthError(400, "validation_failed", "max_rows must be a whole number >= 0 (0: no cap)")
        cloud.max_rows = value
    return json_response({"refresh_reuse_interval": cloud.refresh_reuse_interval, "max_rows": cloud.max_rows})


def _whole(body, name, low, high, default=None):
    value = body.get(name, default)
    if not isinstance(value, int) or isinstance(value, bool) or not low <= value <= high:
        raise AuthError(400, "validation_failed", f"{name} must be a whole number from {low} to {high}")
    return value


async def outage(cloud, request):
    body = await _body(request)
    ms = _whole(body, "ms", 1, 3_600_000)
    # The asking connection gets its answer, then closes; every other one is cut now.
    await cloud.listener.outage(ms, keep=request.protocol)
    resp = json_response({"http": "stopped", "ms": ms})
    resp.force_close()
    return resp


async def fail_after_commit(cloud, request):
    body = await _body(request)
    prefix = body.get("prefix")
    if not isinstance(prefix, str) or not prefix.startswith("/"):
        raise AuthError(400, "validation_failed", "prefix must be a path starting with /")
    count = _whole(body, "count", 0, 1_000_000, 1)
    mode = body.get("mode", "drop")
    if mode not in faults.AFTER_COMMIT_MODES:
        raise AuthError(400, "validation_failed", "mode must be one of " + ", ".join(faults.AFTER_COMMIT_MODES))
    delay_ms = _whole(body, "delay_ms", 0, 600_000, 30_000)
    if count == 0:
        cloud.after_commit.clear()
    else:
        cloud.after_commit.add(prefix, count, mode, delay_ms)
    return json_response({"rules": cloud.after_commit.rules})


async def drop_realtime(cloud, request):
    return json_response({"closed": await faults.drop_realtime(cloud)})


async def seed(cloud, request):
    try:
        return json_response(await bulk.seed(cloud, await _body(request)))
    except bulk.BulkError as e:
        raise AuthError(400, "validation_failed", str(e))


async def raw_pull(cloud, request):
    try:
        return json_response(await bulk.raw_pull(cloud, await _body(request)))
    except bulk.BulkError as e:
        raise AuthError(400, "validation_failed", str(e))


async def leaderboard(cloud, request):
    body = await _body(request)
    ms = None
    async with cloud.pool.connection() as conn:
        try:
            if "now" in body:
                now = body["now"]
                if now is not None and not isinstance(now, str):
                    raise AuthError(400, "validation_failed", "now must be a timestamp or null")
                await conn.execute("update realtime_test.leaderboard_clock set fixed_now = %s::timestamptz", (now,))
            if "age_seconds" in body:
                age = _whole(body, "age_seconds", 0, 10 ** 9)
                await conn.execute("update leaderboard_private.refresh_state "
                                   "set refreshed_at = refreshed_at - make_interval(secs => %s), "
                                   "attempted_at = attempted_at - make_interval(secs => %s)", (age, age))
            if "refresh_fails" in body:
                # A refresh that cannot store its figures: every insert into the slots is refused.
                if not isinstance(body["refresh_fails"], bool):
                    raise AuthError(400, "validation_failed", "refresh_fails must be true or false")
                await conn.execute("alter table leaderboard_private.slots drop constraint if exists test_refresh_fails")
                if body["refresh_fails"]:
                    await conn.execute("alter table leaderboard_private.slots "
                                       "add constraint test_refresh_fails check (false) not valid")
            if body.get("rebuild"):
                # Every user's figures made again now, as applying the schema does.
                t0 = time.monotonic()
                await conn.execute("insert into leaderboard_private.dirty (user_id) "
                                   "select distinct user_id from public.pomodoro_sessions")
                await conn.execute("select leaderboard_private.refresh(true)")
                ms = round((time.monotonic() - t0) * 1000, 1)
            cur = await conn.execute(
                "select (select fixed_now from realtime_test.leaderboard_clock)::text, refreshed_at::text, "
                "generation, last_error from leaderboard_private.refresh_state")
            fixed, refreshed, generation, last_error = await cur.fetchone()
            await conn.commit()
        except psycopg.errors.DataError as e:
            await conn.rollback()
            raise AuthError(400, "validation_failed", f"now is not a timestamp: {e.diag.message_primary}")
    answer = {"now": fixed, "refreshed_at": refreshed, "generation": generation, "last_error": last_error}
    if ms is not None:
        answer["rebuild_ms"] = ms
    return json_response(answer)


# The rules cloud/schema.sql adds NOT VALID; dropped while rows from before them are stored.
RULES = {"tasks": ["tasks_times_check"], "session_attributions": ["session_attributions_times_check"],
         "pomodoro_sessions": ["pomodoro_sessions_times_check", "pomodoro_sessions_duration_check"],
         "user_profiles": ["user_profiles_times_check", "user_profiles_nickname_check",
                           "user_profiles_country_check"]}


async def apply_schema(cloud, request):
    """cloud/schema.sql applied again with psql while requests go on, as a project owner re-running it would;
    `legacy_rows` ({table: [rows]}) are stored first as a project from before the rules holds them."""
    body = await _body(request)
    legacy = body.get("legacy_rows", {})
    if not isinstance(legacy, dict) or any(t not in RULES or not isinstance(rows, list) or
                                           not all(isinstance(r, dict) for r in rows) for t, rows in legacy.items()):
        raise AuthError(400, "validation_failed", "legacy_rows must map tables of " + ", ".join(RULES) +
                        " to lists of rows")
    t0 = time.monotonic()
    conn = await psycopg.AsyncConnection.connect(cloud.conninfo, autocommit=True)
    try:
        for table, rows in legacy.items():
            if not rows:
                continue
            columns = sorted({k for r in rows for k in r})
            for c in columns:
                if c not in cloud.tables[table].columns:
                    raise AuthError(400, "validation_failed", f"{table} has no column {c}")
            async with conn.transaction():
                # Rows from before the rules went in without today's triggers too.
                await conn.execute("set local session_replication_role = replica")
                if table in ("tasks", "pomodoro_sessions", "session_attributions") and "change_seq" not in columns:
                    columns.append("change_seq")
                    for r in rows:
                        r["change_seq"] = None
                for rule in RULES[table]:
                    await conn.execute(sql.SQL("alter table {} drop constraint if exists {}").format(
                        sql.Identifier("public", table), sql.Identifier(rule)))
                values = [sql.SQL("coalesce(r.change_seq, nextval('public.sync_change_seq'))") if c == "change_seq"
                          else sql.SQL("r.{}").format(sql.Identifier(c)) for c in columns]
                await conn.execute(sql.SQL("insert into {} ({}) select {} from jsonb_populate_recordset(null::{}, %s) r")
                                   .format(sql.Identifier("public", table),
                                           sql.SQL(", ").join(map(sql.Identifier, columns)),
                                           sql.SQL(", ").join(values),
                                           sql.Identifier("public", table)),
                                   (json.dumps(rows),))
        # As the project's docs say to apply it: psql, which sends the file statement by statement.
        proc = await asyncio.create_subprocess_exec(
            os.path.join(postgres.PG_BIN, "psql"), "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", cloud.conninfo,
            "-f", cloud.schema_path, stdout=asyncio.subprocess.DEVNULL, stderr=asyncio.subprocess.PIPE)
        _, err = await proc.communicate()
        if proc.returncode != 0:
            raise AuthError(400, "validation_failed", "psql: " + err.decode("utf-8", "replace").strip()[-500:])
        cloud.tables = await catalog.load(conn)
    except psycopg.Error as e:
        raise AuthError(400, "validation_failed", f"{e.sqlstate}: {e.diag.message_primary}")
    finally:
        await conn.close()
    return json_response({"ms": round((time.monotonic() - t0) * 1000, 1)})


PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Quillmere test sign-in</title>
<meta name="viewport" content="width=device-width, initial-scale=1">
<style>
body{font:15px system-ui,sans-serif;max-width:22rem;margin:4rem auto;padding:0 1rem;color:#222}
input,button{font:inherit;width:100%%;box-sizing:border-box;margin:.3rem 0;padding:.5rem}
button{background:#c2410c;color:#fff;border:0;border-radius:6px;cursor:pointer}
#msg{color:#b91c1c;min-height:1.2em}
</style></head><body>
<h1>Quillmere test sign-in</h1>
<p>Local test server. Sign in with a user it knows.</p>
<form id="f">
<label>Email <input id="email" type="email" value="%(email)s" autocomplete="username" required></label>
<label>Password <input id="password" type="password" value="" autocomplete="current-password" required></label>
<button type="submit">Sign in</button>
</form>
<p id="msg" role="alert"></p>
<script>
const ANON_KEY = %(anon)s;
document.getElementById('f').addEventListener('submit', async (e) => {
  e.preventDefault();
  const msg = document.getElementById('msg');
  msg.textContent = '';
  const res = await fetch('/auth/v1/token?grant_type=password', {
    method: 'POST',
    headers: {'apikey': ANON_KEY, 'Authorization': 'Bearer ' + ANON_KEY, 'Content-Type': 'application/json'},
    body: JSON.stringify({email: document.getElementById('email').value,
                          password: document.getElementById('password').value})});
  const body = await res.json().catch(() => ({}));
  if (!res.ok) { msg.textContent = body.msg || body.message || ('Sign-in failed (' + res.status + ')'); return; }
  const p = new URLSearchParams();
  for (const k of ['access_token', 'expires_at', 'expires_in', 'refresh_token', 'token_type']) p.set(k, String(body[k]));
  p.set('type', 'magiclink');
  // The state the application gave this page binds the link to the sign-in that asked for it.
  const state = new URLSearchParams(location.search).get('state');
  const query = state ? '?state=' + encodeURIComponent(state) : '';
  location.href = 'quillmere://login-callback' + query + '#' + p.toString();
});
</script></body></html>
"""


async def auth_page(cloud, request):
    q = dict(raw_query(request))
    email = q.get("email", "")
    if request.headers.get("apikey") == cloud.service_key or q.get("apikey") == cloud.service_key:
        user = await _user_by_email(cloud, email)
        session = await cloud.auth.start_session(user, 3600, "magiclink")
        return redirect(302, _callback(session))
    text = PAGE % {"email": html.escape(email, quote=True), "anon": json.dumps(cloud.anon_key)}
    return web.Response(text=text, content_type="text/html", charset="utf-8")


async def mail(cloud, request):
    email = dict(raw_query(request)).get("email", "")
    link = cloud.auth.mail.get(email)
    if link is None:
        raise AuthError(404, "not_found", f"no sign-in link was sent to {email}")
    return json_response({"email": email, "link": link})


def configured_sign_in_page(cloud, source):
    """cloud/auth.html with its settings pointing at this server, for the playground."""
    settings = {"SUPABASE_URL": json.dumps(cloud.url), "SUPABASE_ANON_KEY": json.dumps(cloud.anon_key),
                "OAUTH_PROVIDERS": "[]"}
    lines = []
    for line in source.splitlines():
        for name, value in settings.items():
            if line.lstrip().startswith(f"const {name} ="):
                line = f"  const {name} = {value};"
        lines.append(line)
    return "\n".join(lines) + "\n"


def routes(cloud):
    def guarded(fn):
        async def handler(request):
            try:
                if require_apikey(cloud, request) != "service":
                    return json_response({"message": "This route needs the service key"}, 403)
                return await fn(cloud, request)
            except ApiKeyError as e:
                return e.response
            except AuthError as e:
                return error_response(request, e)
        return handler

    async def cloud_page(request):
        path = os.path.join(cloud.source_root, "cloud", "auth.html")
        with open(path, encoding="utf-8") as f:
            text = configured_sign_in_page(cloud, f.read())
        return web.Response(text=text, content_type="text/html", charset="utf-8")

    async def mail_route(request):
        try:
            if require_apikey(cloud, request) != "service":
                return json_response({"message": "This route needs the service key"}, 403)
            return await mail(cloud, request)
        except ApiKeyError as e:
            return e.response
        except AuthError as e:
            return error_response(request, e)

    async def page(request):
        try:
            return await auth_page(cloud, request)
        except AuthError as e:
            return error_response(request, e)

    return [
        web.post("/__test/users", guarded(create_user)),
        web.post("/__test/sessions", guarded(mint_session)),
        web.post("/__test/revoke", guarded(revoke)),
        web.post("/__test/reset", guarded(reset)),
        web.post("/__test/config", guarded(configure)),
        web.post("/__test/outage", guarded(outage)),
        web.post("/__test/fail-after-commit", guarded(fail_after_commit)),
        web.post("/__test/realtime/drop", guarded(drop_realtime)),
        web.post("/__test/seed", guarded(seed)),
        web.post("/__test/raw-pull", guarded(raw_pull)),
        web.post("/__test/leaderboard", guarded(leaderboard)),
        web.post("/__test/schema", guarded(apply_schema)),
        web.get("/__test/auth.html", page),
        web.get("/__test/cloud-auth.html", cloud_page),
        web.get("/__test/mail", mail_route),
    ]
