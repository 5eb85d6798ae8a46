-- Test-server plumbing applied after cloud/schema.sql; never part of a deployed project.

-- Realtime capture: every change of a published table is logged and announced by NOTIFY, which
-- PostgreSQL delivers only when the writing transaction commits.
create schema realtime_test;

create table realtime_test.changes (
  id               bigserial primary key,
  schema_name      text not null,
  table_name       text not null,
  type             text not null,
  record           jsonb,
  old_record       jsonb,
  commit_timestamp timestamptz not null default now()
);

create function realtime_test.capture() returns trigger
language plpgsql security definer set search_path = '' as $$
declare
  change_id bigint;
begin
  insert into realtime_test.changes (schema_name, table_name, type, record, old_record)
  values (tg_table_schema, tg_table_name, tg_op,
          case when tg_op <> 'DELETE' then to_jsonb(new) end,
          case when tg_op <> 'INSERT' then to_jsonb(old) end)
  returning id into change_id;
  perform pg_notify('realtime_test', change_id::text);
  return null;
end
$$;

do $$
declare
  r record;
begin
  for r in select schemaname, tablename from pg_publication_tables where pubname = 'supabase_realtime' loop
    execute format('create trigger realtime_test_capture after insert or update or delete on %I.%I '
                   'for each row execute function realtime_test.capture()', r.schemaname, r.tablename);
  end loop;
end
$$;

-- A small procedure for exercising remote calls: who is asking, and how many live tasks they own.
create function public.test_whoami(greeting text default 'hello')
returns table (user_id text, email text, greeting text, task_count bigint)
language sql stable security invoker as $$
  select (auth.uid())::text, auth.email(), test_whoami.greeting,
         (select count(*) from public.tasks t where t.deleted_at is null)
$$;
revoke execute on function public.test_whoami(text) from public, anon;
grant execute on function public.test_whoami(text) to authenticated;

-- For tests of the change sequence: a write whose transaction stays open for a while after the
-- row drew its number, and whether a user's sync lock is held right now.
create function public.test_write_slowly(task_id text, hold_seconds double precision)
returns bigint language plpgsql volatile security invoker as $$
declare
  seq bigint;
begin
  insert into public.tasks (id, title) values (task_id, 'written slowly') returning change_seq into seq;
  perform pg_sleep(hold_seconds);
  return seq;
end
$$;

create function public.test_sync_lock_held(owner text) returns boolean
language sql volatile security definer set search_path = '' as $$
  with k as (select pg_catalog.hashtext('quillmere.sync:' || owner)::bigint as key)
  select exists (select 1 from pg_catalog.pg_locks l, k
                 where l.locktype = 'advisory' and l.granted and l.objsubid = 1
                   and l.classid = ((k.key >> 32) & 4294967295)::oid
                   and l.objid = (k.key & 4294967295)::oid)
$$;
revoke execute on function public.test_write_slowly(text, double precision), public.test_sync_lock_held(text)
  from public, anon;
grant execute on function public.test_write_slowly(text, double precision), public.test_sync_lock_held(text)
  to authenticated;

-- The leaderboard's clock, which tests may stop at an instant of their choosing
-- (POST /__test/leaderboard); real time otherwise.
create table realtime_test.leaderboard_clock (
  id        boolean primary key default true check (id),
  fixed_now timestamptz
);
insert into realtime_test.leaderboard_clock (fixed_now) values (null);

create or replace function leaderboard_private.clock() returns timestamptz
language sql stable set search_path = '' as $$
  select coalesce((select fixed_now from realtime_test.leaderboard_clock), pg_catalog.now())
$$;
