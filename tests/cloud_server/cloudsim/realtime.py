"""Realtime postgres_changes over Phoenix channels (serializers 1.0.0 and 2.0.0).

Changes are captured by triggers on the published tables (after_schema.sql) and announced by
NOTIFY once their transaction commits. Each INSERT or UPDATE is delivered to a subscriber only if
the row is visible to that subscriber: the check is a SELECT of the row by primary key (and the
binding's filter) run under the subscriber's role and claims, so row-level security decides.
DELETE events carry only the primary key and reach every subscriber of the table that may read
it at all, as Supabase's do.
"""

import asyncio
import json
import logging
import time
import zlib

import psycopg
from aiohttp import WSMsgType, web
from psycopg import sql

from . import jwt
from .common import ApiKeyError, raw_query, require_apikey
from .rest import RestError, begin_as, condition

log = logging.getLogger("realtime")
FILTER_OPS = {"eq", "neq", "lt", "lte", "gt", "gte", "in"}


def binding_id(event, schema, table, flt):
    return zlib.crc32(json.dumps([event, schema, table, flt]).encode()) & 0x7FFFFFF


def split_filter(text):
    parts, depth, cur = [], 0, ""
    for ch in text:
        if ch == "(":
            depth += 1
        elif ch == ")":
            depth -= 1
        if ch == "," and depth == 0:
            parts.append(cur)
            cur = ""
        else:
            cur += ch
    parts.append(cur)
    return [p for p in parts if p]


class Binding:
    def __init__(self, spec):
        self.event = str(spec.get("event", "*"))
        self.schema = str(spec.get("schema", "public"))
        self.table = str(spec.get("table", "*"))
        self.filter = spec.get("filter")
        self.id = binding_id(self.event, self.schema, self.table, self.filter)
        self.conditions = []  # (column, "op.value")

    def reply(self):
        out = {"id": self.id, "event": self.event, "schema": self.schema, "table": self.table}
        if self.filter is not None:
            out["filter"] = self.filter
        return out

    def matches(self, schema, table, kind):
        return (self.schema in ("*", schema) and self.table in ("*", table)
                and self.event in ("*", kind))


class Channel:
    def __init__(self, topic, join_ref):
        self.topic = topic
        self.name = topic.split(":", 1)[1] if ":" in topic else topic
        self.join_ref = join_ref
        self.bindings = []
        self.role = "anon"
        self.claims = {"role": "anon"}
        self.token = None
        self.expiry = None

    def cancel_expiry(self):
        if self.expiry is not None:
            self.expiry.cancel()
            self.expiry = None


class Socket:
    def __init__(self, hub, ws, vsn, key_claims):
        self.hub = hub
        self.ws = ws
        self.v2 = vsn.startswith("2")
        self.key_claims = key_claims
        self.channels = {}

    async def send(self, topic, event, payload, ref=None, join_ref=None):
        if self.ws.closed:
            return
        if self.v2:
            msg = [join_ref, ref, topic, event, payload]
        else:
            msg = {"topic": topic, "event": event, "payload": payload, "ref": ref}
        try:
            await self.ws.send_str(json.dumps(msg, ensure_ascii=False))
        except (ConnectionError, RuntimeError):
            pass

    async def reply(self, topic, ref, join_ref, status, response):
        await self.send(topic, "phx_reply", {"status": status, "response": response}, ref, join_ref)

    async def close_channel(self, channel, system_message=None):
        channel.cancel_expiry()
        if self.channels.get(channel.topic) is channel:
            del self.channels[channel.topic]
        if system_message:
            await self.send(channel.topic, "system", {"extension": "system", "status": "error",
                                                      "message": system_message, "channel": channel.name},
                            None, channel.join_ref)
        await self.send(channel.topic, "phx_close", {}, channel.join_ref, channel.join_ref)

    def _claims_of(self, token):
        """(role, claims) for a user token; raises ValueError with Supabase's reason."""
        try:
            claims = jwt.decode(token, self.hub.cloud.jwt_secret, check_exp=False)
        except jwt.JwtError:
            raise ValueError("The token provided is not a valid JWT")
        if "role" not in claims or "exp" not in claims:
            raise ValueError("Fields `role` and `exp` are required in JWT")
        if not isinstance(claims["exp"], (int, float)):
            raise ValueError("The token provided is not a valid JWT")
        if time.time() >= claims["exp"]:
            raise ValueError(f"Token has expired {int(time.time() - claims['exp'])} seconds ago")
        return claims.get("role"), claims

    def _arm_expiry(self, channel):
        channel.cancel_expiry()
        exp = channel.claims.get("exp")
        if exp is None:
            return
        loop = asyncio.get_running_loop()
        delay = max(0.0, exp - time.time())

        def fire():
            asyncio.ensure_future(self.close_channel(channel, f"Token has expired {int(time.time() - exp)} seconds ago"))

        channel.expiry = loop.call_later(delay, fire)

    async def on_join(self, topic, payload, ref, join_ref):
        old = self.channels.get(topic)
        if old is not None:
            await self.close_channel(old)
        channel = Channel(topic, join_ref or ref)
        config = payload.get("config") or {}
        token = payload.get("access_token")
        try:
            if token and not str(token).startswith("sb_"):
                channel.role, channel.claims = self._claims_of(token)
                channel.token = token
            else:
                channel.role = self.key_claims.get("role", "anon")
                channel.claims = self.key_claims
        except ValueError as e:
            await self.reply(topic, ref, join_ref, "error", {"reason": f"InvalidJWTToken: {e}"})
            return
        problems = []
        for spec in config.get("postgres_changes") or []:
            binding = Binding(spec if isinstance(spec, dict) else {})
            problem = self.hub.validate(binding)
            if problem:
                problems.append(problem)
            channel.bindings.append(binding)
        self.channels[topic] = channel
        self._arm_expiry(channel)
        await self.reply(topic, ref, join_ref, "ok", {"postgres_changes": [b.reply() for b in channel.bindings]})
        if channel.bindings:
            status, message = ("error", problems[0]) if problems else ("ok", "Subscribed to PostgreSQL")
            await self.send(topic, "system", {"extension": "postgres_changes", "status": status,
                                              "message": message, "channel": channel.name}, None, channel.join_ref)

    async def on_access_token(self, channel, payload):
        token = payload.get("access_token")
        if not token or token == channel.token or str(token).startswith("sb_"):
            return
        try:
            channel.role, channel.claims = self._claims_of(token)
        except ValueError as e:
            await self.close_channel(channel, str(e))
            return
        channel.token = token
        self._arm_expiry(channel)

    async def handle(self, data):
        try:
            msg = json.loads(data)
        except ValueError:
            return
        if isinstance(msg, list) and len(msg) == 5:
            join_ref, ref, topic, event, payload = msg
        elif isinstance(msg, dict):
            topic, event, payload = msg.get("topic"), msg.get("event"), msg.get("payload")
            ref, join_ref = msg.get("ref"), msg.get("join_ref")
        else:
            return
        payload = payload if isinstance(payload, dict) else {}
        if topic == "phoenix" and event == "heartbeat":
            await self.reply("phoenix", ref, None, "ok", {})
            return
        if event == "phx_join":
            await self.on_join(topic, payload, ref, join_ref)
            return
        channel = self.channels.get(topic)
        if channel is None:
            await self.reply(topic, ref, join_ref, "error", {"reason": "unmatched topic"})
            return
        if event == "phx_leave":
            await self.reply(topic, ref, join_ref, "ok", {})
            await self.close_channel(channel)
        elif event == "access_token":
            await self.on_access_token(channel, payload)

    def close(self):
        for channel in list(self.channels.values()):
            channel.cancel_expiry()
        self.channels.clear()


class Hub:
    def __init__(self, cloud):
        self.cloud = cloud
        self.sockets = set()
        self.published = set()
        self.task = None
        self.listener = None

    def validate(self, binding):
        described = (f"[event: {binding.event}, schema: {binding.schema}, table: {binding.table}, "
                     f"filters: {[binding.filter] if binding.filter else []}]")
        unavailable = ("Unable to subscribe to changes with given parameters. Please check Realtime is "
                       f"enabled for the given connect parameters: {described}")
        if binding.event not in ("*", "INSERT", "UPDATE", "DELETE"):
            return unavailable
        tables = [t for s, t in self.published if binding.schema in ("*", s) and binding.table in ("*", t)]
        if not tables:
            return unavailable
        if binding.filter:
            if binding.table == "*":
                return unavailable
            table = self.cloud.tables.get(binding.table)
            for part in split_filter(str(binding.filter)):
                column, eq, expr = part.partition("=")
                op = expr.split(".", 1)[0]
                if not eq or op not in FILTER_OPS or column not in table.columns or "." not in expr:
                    return f"Error parsing `filter` params: {binding.filter}"
                binding.conditions.append((column, expr))
        return None

    async def start(self):
        async with self.cloud.pool.connection() as conn:
            from .catalog import published_tables
            self.published = await published_tables(conn)
            await conn.rollback()
        self.listener = await psycopg.AsyncConnection.connect(self.cloud.pool.conninfo, autocommit=True)
        await self.listener.execute("listen realtime_test")
        self.task = asyncio.ensure_future(self._listen())

    async def stop(self):
        if self.task:
            self.task.cancel()
            try:
                await self.task
            except (asyncio.CancelledError, Exception):
                pass
        if self.listener:
            await self.listener.close()
        for ws in list(self.sockets):
            await ws.ws.close()

    async def _listen(self):
        async for note in self.listener.notifies():
            try:
                await self.dispatch(int(note.payload))
            except Exception:
                log.exception("realtime dispatch failed")

    async def dispatch(self, change_id):
        async with self.cloud.pool.connection() as conn:
            cur = await conn.execute(
                "delete from realtime_test.changes where id = %s returning schema_name, table_name, type, "
                "record, old_record, to_char(commit_timestamp at time zone 'UTC', "
                "'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')", (change_id,))
            row = await cur.fetchone()
            await conn.commit()
        if row is None or not self.sockets:
            return
        schema, table_name, kind, record, old_record, committed = row
        table = self.cloud.tables.get(table_name)
        if table is None:
            return
        data = {"schema": schema, "table": table_name, "commit_timestamp": committed, "type": kind,
                "columns": [{"name": c, "type": table.columns[c]} for c in table.order], "errors": None}
        if record is not None:
            data["record"] = record
        if old_record is not None:
            data["old_record"] = {k: old_record.get(k) for k in table.pk}
        for sock in list(self.sockets):
            for channel in list(sock.channels.values()):
                ids = [b.id for b in channel.bindings if b.matches(schema, table_name, kind)
                       and await self._visible(channel, b, table, kind, record)]
                if ids:
                    await sock.send(channel.topic, "postgres_changes", {"ids": ids, "data": data},
                                    None, channel.join_ref)

    async def _visible(self, channel, binding, table, kind, record):
        params = []
        conds = []
        target = sql.Identifier("public", table.name)
        if kind == "DELETE":
            statement = sql.SQL("select has_table_privilege(current_user, {}, 'SELECT')").format(
                sql.Literal(f"public.{table.name}"))
        else:
            for col in table.pk:
                value = record.get(col)
                params.append(value if isinstance(value, str) or value is None else json.dumps(value))
                conds.append(sql.SQL("{} = %s").format(sql.Identifier(col)))
            try:
                for column, expr in binding.conditions:
                    conds.append(condition(table, column, expr, params))
            except RestError:
                return False
            statement = sql.SQL("select exists (select 1 from {} where {})").format(
                target, sql.SQL(" and ").join(conds) if conds else sql.SQL("true"))
        async with self.cloud.pool.connection() as conn:
            try:
                await begin_as(conn, channel.role if channel.role in ("anon", "authenticated", "service_role")
                               else "anon", channel.claims, read_only=True)
                cur = await conn.execute(statement, params)
                row = await cur.fetchone()
                await conn.rollback()
                return bool(row and row[0])
            except psycopg.Error:
                await conn.rollback()
                return False


async def websocket(cloud, request):
    try:
        kind = require_apikey(cloud, request)
    except ApiKeyError as e:
        return e.response
    q = dict(raw_query(request))
    key = cloud.anon_key if kind == "anon" else cloud.service_key
    key_claims = jwt.decode(key, cloud.jwt_secret, check_exp=False)
    ws = web.WebSocketResponse(max_msg_size=4 * 1024 * 1024)
    await ws.prepare(request)
    sock = Socket(cloud.realtime, ws, q.get("vsn", "1.0.0"), key_claims)
    cloud.realtime.sockets.add(sock)
    try:
        async for msg in ws:
            if msg.type == WSMsgType.TEXT:
                await sock.handle(msg.data)
            elif msg.type in (WSMsgType.ERROR, WSMsgType.CLOSE):
                break
    finally:
        cloud.realtime.sockets.discard(sock)
        sock.close()
    return ws


def routes(cloud):
    async def handler(request):
        return await websocket(cloud, request)

    return [web.get("/realtime/v1/websocket", handler)]
