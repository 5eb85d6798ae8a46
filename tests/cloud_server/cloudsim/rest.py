"""The PostgREST subset under /rest/v1.

Every request is one transaction run as the role its JWT names, with the claims in
`request.jwt.claims`, so row-level security is PostgreSQL's own. Identifiers from the request are
checked against the catalog and quoted with psycopg.sql; values travel as bound parameters of
unknown type, so PostgreSQL reads them as the column's type, as PostgREST does.
"""

import json

import psycopg
from aiohttp import web
from psycopg import sql

from . import jwt
from .common import bearer, json_response, raw_query

OBJECT_MEDIA = "application/vnd.pgrst.object+json"
RESERVED = {"select", "order", "limit", "offset", "on_conflict", "columns", "apikey"}
OPERATORS = {"eq": "=", "neq": "<>", "gt": ">", "gte": ">=", "lt": "<", "lte": "<=",
             "like": "like", "ilike": "ilike"}
API_ROLES = {"anon", "authenticated", "service_role"}


class RestError(Exception):
    def __init__(self, status, code, message, details=None, hint=None, headers=None):
        super().__init__(message)
        self.status = status
        self.body = {"code": code, "details": details, "hint": hint, "message": message}
        self.headers = headers or {}

    def response(self):
        return json_response(self.body, self.status, self.headers)


def parse_error(message, details=None):
    return RestError(400, "PGRST100", message, details)


def _status_for_sqlstate(state, role):
    if state == "42501":
        return 401 if role == "anon" else 403
    table = {"23503": 409, "23505": 409, "42883": 404, "42P01": 404, "25006": 405, "P0001": 400,
             "42P17": 500}
    if state in table:
        return table[state]
    prefix = state[:2]
    if prefix in ("08", "53"):
        return 503
    if prefix in ("0L", "0P", "28"):
        return 403
    if prefix in ("2D", "38", "39", "3B", "40", "54", "55", "57", "58", "F0", "HV", "P0", "XX"):
        return 500
    return 400


def db_error(e, role):
    diag = e.diag
    state = e.sqlstate or "XX000"
    return RestError(_status_for_sqlstate(state, role), state, diag.message_primary or str(e),
                     diag.message_detail, diag.message_hint)


# -- the caller -----------------------------------------------------------------------------------

def request_claims(cloud, request):
    """(role, claims) of the request; no bearer token means the anonymous role."""
    token = bearer(request)
    if token is None:
        return "anon", {"role": "anon"}
    try:
        claims = jwt.decode(token, cloud.jwt_secret)
    except jwt.JwtError as e:
        code = "PGRST303" if e.kind in ("expired", "claims") else "PGRST301"
        raise RestError(401, code, str(e), headers={
            "WWW-Authenticate": f'Bearer error="invalid_token", error_description="{e}"'})
    role = claims.get("role", "anon")
    if role not in API_ROLES:
        raise RestError(401, "PGRST301", f"role \"{role}\" is not an API role")
    return role, claims


async def begin_as(conn, role, claims, read_only=False):
    if read_only:
        await conn.execute("set transaction read only")
    await conn.execute(sql.SQL("set local role {}").format(sql.Identifier(role)))
    await conn.execute("select set_config('request.jwt.claims', %s, true)", (json.dumps(claims),))


# -- parsing ---------------------------------------------------------------------------------------

def table_of(cloud, name):
    table = cloud.tables.get(name)
    if table is None:
        raise RestError(404, "PGRST205", f"Could not find the table 'public.{name}' in the schema cache")
    return table


def column_of(table, name):
    if name not in table.columns:
        raise RestError(400, "42703", f"column {table.name}.{name} does not exist")
    return sql.Identifier(name)


def select_list(table, text):
    text = "".join(text.split()) if '"' not in text else text.strip()
    if text in ("", "*"):
        return sql.SQL("*")
    if "(" in text or '"' in text or "::" in text:
        raise parse_error("Unsupported select syntax", f"Only column names and aliases are supported: {text}")
    items = []
    for item in text.split(","):
        alias, _, name = item.rpartition(":")
        if name == "*":
            items.append(sql.SQL("*"))
            continue
        col = column_of(table, name)
        items.append(sql.SQL("{} as {}").format(col, sql.Identifier(alias)) if alias else col)
    return sql.SQL(", ").join(items)


def _in_list(text):
    if not (text.startswith("(") and text.endswith(")")):
        raise parse_error("Failed to parse filter", f"in. expects a list in parentheses: {text}")
    body, values, cur, quoted, i = text[1:-1], [], "", False, 0
    while i < len(body):
        ch = body[i]
        if quoted:
            if ch == "\\" and i + 1 < len(body):
                cur += body[i + 1]
                i += 1
            elif ch == '"':
                quoted = False
            else:
                cur += ch
        elif ch == '"':
            quoted = True
        elif ch == ",":
            values.append(cur)
            cur = ""
        else:
            cur += ch
        i += 1
    if body:
        values.append(cur)
    return values


def condition(table, column, expr, params):
    """One `column=op.value` filter as SQL; its values are appended to params."""
    col = column_of(table, column)
    negate = False
    op, dot, value = expr.partition(".")
    if op == "not":
        negate = True
        op, dot, value = value.partition(".")
    if not dot:
        raise parse_error("Failed to parse filter", f"unexpected filter {column}={expr}")
    if op in OPERATORS:
        if op in ("like", "ilike"):
            value = value.replace("*", "%")
        params.append(value)
        cond = sql.SQL("{} {} %s").format(col, sql.SQL(OPERATORS[op]))
    elif op == "is":
        words = {"null": "null", "not_null": "not null", "true": "true", "false": "false", "unknown": "unknown"}
        if value.lower() not in words:
            raise parse_error("Failed to parse filter", f"is. accepts null, not_null, true, false or unknown: {value}")
        cond = sql.SQL("{} is {}").format(col, sql.SQL(words[value.lower()]))
    elif op == "in":
        values = _in_list(value)
        if not values:
            cond = sql.SQL("false")
        else:
            params.extend(values)
            cond = sql.SQL("{} in ({})").format(col, sql.SQL(", ").join([sql.SQL("%s")] * len(values)))
    else:
        raise parse_error("Failed to parse filter", f"unknown operator {op!r} in {column}={expr}")
    return sql.SQL("not ({})").format(cond) if negate else cond


def where_clause(table, query, params):
    conds = []
    for key, value in query:
        if key in RESERVED:
            continue
        if key in ("or", "and", "not.or", "not.and"):
            raise parse_error("Unsupported filter", "logical trees (or=, and=) are not supported here")
        conds.append(condition(table, key, value, params))
    if not conds:
        return sql.SQL("")
    return sql.SQL(" where ") + sql.SQL(" and ").join(conds)


def order_clause(table, text):
    if not text:
        return sql.SQL("")
    parts = []
    for item in text.split(","):
        bits = item.strip().split(".")
        col = column_of(table, bits[0])
        mods = []
        for mod in bits[1:]:
            if mod in ("asc", "desc"):
                mods.append(sql.SQL(mod))
            elif mod in ("nullsfirst", "nullslast"):
                mods.append(sql.SQL("nulls first" if mod == "nullsfirst" else "nulls last"))
            else:
                raise parse_error("Failed to parse order", f"unexpected {mod!r} in order={text}")
        parts.append(sql.SQL(" ").join([col] + mods))
    return sql.SQL(" order by ") + sql.SQL(", ").join(parts)


def _non_negative(name, text):
    if text is None:
        return None
    if not text.isdigit():
        raise RestError(400, "PGRST103", "Requested range not satisfiable", f"{name} must be a non-negative integer")
    return int(text)


def prefer(request):
    prefs = {}
    for header in request.headers.getall("Prefer", []):
        for item in header.split(","):
            key, _, value = item.strip().partition("=")
            if key:
                prefs[key] = value
    return prefs


def wants_object(request):
    return OBJECT_MEDIA in request.headers.get("Accept", "")


# -- running ---------------------------------------------------------------------------------------

def wrap_rows(source, select):
    """A statement answering (json array text, row count, first row text) over `source`."""
    return sql.SQL("select coalesce(json_agg(_r), '[]')::text, count(*), (json_agg(_r) -> 0)::text "
                   "from (select {} from {}) _r").format(select, source)


async def run(cloud, request, role, claims, statement, params, read_only):
    async with cloud.pool.connection() as conn:
        try:
            await begin_as(conn, role, claims, read_only)
            cur = await conn.execute(statement, params)
            row = await cur.fetchone()
        except psycopg.Error as e:
            await conn.rollback()
            raise db_error(e, role)
        if wants_object(request) and row[1] != 1:
            await conn.rollback()  # PostgREST undoes a write whose answer cannot be one object
            raise RestError(406, "PGRST116", "Cannot coerce the result to a single JSON object",
                            f"The result contains {row[1]} rows")
        await conn.commit()
    return row


def rows_response(request, row, status=200, offset=0):
    text, count, first = row
    rng = f"{offset}-{offset + count - 1}/*" if count else "*/*"
    if wants_object(request):
        return json_response(first, status, {"Content-Range": rng}, content_type=OBJECT_MEDIA)
    return json_response(text, status, {"Content-Range": rng})


async def read_rows(cloud, request):
    table = table_of(cloud, request.match_info["table"])
    role, claims = request_claims(cloud, request)
    query = raw_query(request)
    q = dict(query)
    params = []
    source = sql.SQL("{}").format(sql.Identifier("public", table.name)) + where_clause(table, query, params) \
        + order_clause(table, q.get("order"))
    limit, offset = _non_negative("limit", q.get("limit")), _non_negative("offset", q.get("offset"))
    # Supabase caps every read (db-max-rows, 1000 by default) without saying so.
    if cloud.max_rows:
        limit = cloud.max_rows if limit is None else min(limit, cloud.max_rows)
    if limit is not None:
        source += sql.SQL(" limit {}").format(sql.Literal(limit))
    if offset is not None:
        source += sql.SQL(" offset {}").format(sql.Literal(offset))
    statement = wrap_rows(sql.SQL("(select * from {}) _s").format(source), select_list(table, q.get("select", "*")))
    row = await run(cloud, request, role, claims, statement, params, read_only=True)
    return rows_response(request, row, offset=offset or 0)


async def _body(request):
    try:
        return json.loads(await request.text())
    except ValueError as e:
        raise RestError(400, "PGRST102", "Empty or invalid json", str(e))


def _body_columns(table, body, q):
    if q.get("columns"):
        names = [c.strip().strip('"') for c in q["columns"].split(",")]
    else:
        names = []
        for obj in body:
            for key in obj:
                if key not in names:
                    names.append(key)
    for name in names:
        if name not in table.columns:
            raise RestError(400, "PGRST204", f"Could not find the '{name}' column of '{table.name}' in the schema cache")
    return names


def _returning(request, q, statement_source, table):
    return wrap_rows(statement_source, select_list(table, q.get("select", "*")))


async def write_rows(cloud, request):
    table = table_of(cloud, request.match_info["table"])
    role, claims = request_claims(cloud, request)
    q = dict(raw_query(request))
    prefs = prefer(request)
    body = await _body(request)
    rows = body if isinstance(body, list) else [body]
    if not all(isinstance(r, dict) for r in rows):
        raise RestError(400, "PGRST102", "Empty or invalid json", "expected an object or an array of objects")
    names = _body_columns(table, rows, q)
    target = sql.Identifier("public", table.name)
    cols = sql.SQL(", ").join(sql.Identifier(n) for n in names)
    insert = sql.SQL("insert into {} ({}) select {} from json_populate_recordset(null::{}, %s::json)").format(
        target, cols, cols, target)
    resolution = prefs.get("resolution")
    if resolution in ("merge-duplicates", "ignore-duplicates"):
        conflict = [c.strip() for c in q["on_conflict"].split(",")] if q.get("on_conflict") else table.pk
        if not conflict:
            raise RestError(400, "42P10", "there is no unique or exclusion constraint matching the ON CONFLICT specification")
        conflict_sql = sql.SQL(", ").join(column_of(table, c) for c in conflict)
        if resolution == "ignore-duplicates" or not names:
            insert += sql.SQL(" on conflict ({}) do nothing").format(conflict_sql)
        else:
            sets = sql.SQL(", ").join(sql.SQL("{} = excluded.{}").format(sql.Identifier(n), sql.Identifier(n))
                                      for n in names)
            insert += sql.SQL(" on conflict ({}) do update set {}").format(conflict_sql, sets)
    if not names:
        insert = sql.SQL("insert into {} default values").format(target)
    statement = sql.SQL("with _m as ({} returning *) ").format(insert) + \
        _returning(request, q, sql.SQL("_m"), table)
    row = await run(cloud, request, role, claims, statement, [json.dumps(rows)], read_only=False)
    return _write_answer(request, prefs, row, 201)


def _write_answer(request, prefs, row, status):
    if prefs.get("return") == "representation":
        return rows_response(request, row, status)
    return web.Response(status=204 if status == 200 else status)


async def update_rows(cloud, request):
    table = table_of(cloud, request.match_info["table"])
    role, claims = request_claims(cloud, request)
    query = raw_query(request)
    q = dict(query)
    body = await _body(request)
    if not isinstance(body, dict):
        raise RestError(400, "PGRST102", "Empty or invalid json", "PATCH expects one object")
    names = _body_columns(table, [body], q)
    if not names:
        raise RestError(400, "PGRST102", "Empty or invalid json", "nothing to update")
    target = sql.Identifier("public", table.name)
    params = [json.dumps(body)]
    cols = sql.SQL(", ").join(sql.Identifier(n) for n in names)
    update = sql.SQL("update {} set ({}) = (select {} from json_populate_record(null::{}, %s::json))").format(
        target, cols, cols, target) + where_clause(table, query, params)
    statement = sql.SQL("with _m as ({} returning *) ").format(update) + _returning(request, q, sql.SQL("_m"), table)
    row = await run(cloud, request, role, claims, statement, params, read_only=False)
    return _write_answer(request, prefer(request), row, 200)


async def delete_rows(cloud, request):
    table = table_of(cloud, request.match_info["table"])
    role, claims = request_claims(cloud, request)
    query = raw_query(request)
    q = dict(query)
    params = []
    delete = sql.SQL("delete from {}").format(sql.Identifier("public", table.name)) + where_clause(table, query, params)
    statement = sql.SQL("with _m as ({} returning *) ").format(delete) + _returning(request, q, sql.SQL("_m"), table)
    row = await run(cloud, request, role, claims, statement, params, read_only=False)
    return _write_answer(request, prefer(request), row, 200)


# -- remote procedures -----------------------------------------------------------------------------

async def _function(conn, name):
    cur = await conn.execute(
        "select p.oid, p.proretset, p.provolatile, t.typtype, t.typname, p.pronargdefaults, "
        "coalesce(p.proargnames, '{}'), coalesce(p.proargmodes::text[], '{}'), "
        "array(select format_type(x, null) from unnest(p.proargtypes) x) "
        "from pg_proc p join pg_namespace n on n.oid = p.pronamespace join pg_type t on t.oid = p.prorettype "
        "where n.nspname = 'public' and p.proname = %s", (name,))
    return await cur.fetchall()


async def call_function(cloud, request):
    name = request.match_info["fn"]
    role, claims = request_claims(cloud, request)
    text = await request.text()
    try:
        args = json.loads(text) if text.strip() else {}
    except ValueError as e:
        raise RestError(400, "PGRST102", "Empty or invalid json", str(e))
    if not isinstance(args, dict):
        raise RestError(400, "PGRST102", "Empty or invalid json", "expected a JSON object of named arguments")
    async with cloud.pool.connection() as conn:
        candidates = await _function(conn, name)
        await conn.rollback()
    matches = []
    for oid, retset, volatility, typtype, typname, ndefaults, argnames, argmodes, argtypes in candidates:
        inputs = [n for i, n in enumerate(argnames) if not argmodes or argmodes[i] in ("i", "b", "v")]
        required = inputs[:len(inputs) - ndefaults]
        if set(args) <= set(inputs) and set(required) <= set(args):
            matches.append((retset, volatility, typtype, typname, inputs, argtypes))
    if not matches:
        shown = ", ".join(sorted(args))
        raise RestError(404, "PGRST202", f"Could not find the function public.{name}({shown}) in the schema cache",
                        "Searched for the function with the given argument names, but no matches were found in the schema cache.")
    if len(matches) > 1:
        raise RestError(300, "PGRST203", f"Could not choose the best candidate function for public.{name}")
    retset, volatility, typtype, typname, inputs, argtypes = matches[0]
    used = [(n, argtypes[i]) for i, n in enumerate(inputs) if n in args]
    fn = sql.Identifier("public", name)
    call = sql.SQL("{}({})").format(fn, sql.SQL(", ").join(
        sql.SQL("{} := _a.{}").format(sql.Identifier(n), sql.Identifier(n)) for n, _ in used))
    # Argument types come from the catalog, never from the request.
    if used:
        source = sql.SQL("json_to_record(%s::json) as _a({})").format(sql.SQL(", ").join(
            sql.SQL("{} {}").format(sql.Identifier(n), sql.SQL(t)) for n, t in used))
    else:
        source = sql.SQL("(select %s::json) _a")
    if retset or typtype == "c":
        statement = sql.SQL("select coalesce(json_agg(_r), '[]')::text, count(*), (json_agg(_r) -> 0)::text "
                            "from {}, lateral {} _r").format(source, call)
    elif typname == "void":
        statement = sql.SQL("select null, 0, null from {}, lateral (select {}) _r").format(source, call)
    else:
        statement = sql.SQL("select _v::text, 1, _v::text from (select to_json({}) as _v from {}) _x").format(call, source)
    row = await run(cloud, request, role, claims, statement, [json.dumps(args)], read_only=volatility in ("s", "i"))
    if typname == "void" and not retset:
        return web.Response(status=204)
    if not retset and typtype == "c":
        return json_response(row[2] or "null")
    return rows_response(request, row)


def routes(cloud):
    def wrap(fn):
        async def handler(request):
            try:
                return await fn(cloud, request)
            except RestError as e:
                return e.response()
        return handler

    return [
        web.post("/rest/v1/rpc/{fn}", wrap(call_function)),
        web.get("/rest/v1/{table}", wrap(read_rows)),
        web.post("/rest/v1/{table}", wrap(write_rows)),
        web.patch("/rest/v1/{table}", wrap(update_rows)),
        web.delete("/rest/v1/{table}", wrap(delete_rows)),
    ]
