"""What PostgREST keeps in its schema cache, read once after the schema is applied: the tables of
the public schema with their columns and primary keys. Every identifier a request names is checked
against it before it is quoted into a statement."""


class Table:
    def __init__(self, name):
        self.name = name
        self.columns = {}  # name -> type name (pg_type.typname)
        self.order = []
        self.pk = []


async def load(conn, schema="public"):
    tables = {}
    cur = await conn.execute(
        "select c.relname, a.attname, t.typname from pg_class c "
        "join pg_namespace n on n.oid = c.relnamespace "
        "join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped "
        "join pg_type t on t.oid = a.atttypid "
        "where n.nspname = %s and c.relkind in ('r', 'v', 'p', 'm', 'f') "
        "order by c.relname, a.attnum", (schema,))
    for relname, attname, typname in await cur.fetchall():
        table = tables.setdefault(relname, Table(relname))
        table.columns[attname] = typname
        table.order.append(attname)
    cur = await conn.execute(
        "select c.relname, a.attname from pg_index i "
        "join pg_class c on c.oid = i.indrelid join pg_namespace n on n.oid = c.relnamespace "
        "cross join lateral unnest(i.indkey) with ordinality as k(attnum, pos) "
        "join pg_attribute a on a.attrelid = c.oid and a.attnum = k.attnum "
        "where n.nspname = %s and i.indisprimary order by c.relname, k.pos", (schema,))
    for relname, attname in await cur.fetchall():
        if relname in tables:
            tables[relname].pk.append(attname)
    return tables


async def published_tables(conn):
    cur = await conn.execute(
        "select schemaname, tablename from pg_publication_tables where pubname = 'supabase_realtime'")
    return {(s, t) for s, t in await cur.fetchall()}
