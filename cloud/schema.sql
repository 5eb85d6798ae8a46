-- Quillmere cloud schema for a Supabase project.
--
-- Run it as it stands in the project's SQL editor or with psql against the project database
-- (psql "$DATABASE_URL" -v ON_ERROR_STOP=1 -f cloud/schema.sql). Running it again is harmless:
-- tables are created only when missing and policies are dropped and recreated.
--
-- Every row belongs to the user in `user_id` (the text form of auth.users.id, as the application
-- sends it). Row-level security limits each signed-in user to their own rows; the anonymous role
-- gets nothing. Deletions travel as rows with `deleted_at` set, so the application never removes
-- rows, but a user may still delete their own.

-- ---------------------------------------------------------------------------------------------
-- Tables: exactly the columns the application reads and writes.
-- ---------------------------------------------------------------------------------------------

create table if not exists public.tasks (
  id                    text primary key,
  user_id               text not null default (auth.uid())::text,
  title                 text not null,
  notes                 text,
  estimated_pomodoros   integer,
  completed_pomodoros   integer not null default 0,
  is_completed          boolean not null default false,
  completed_at          timestamptz,
  is_pinned             boolean not null default false,
  -- Orders are spaced 1000 apart and only grow when tasks move: bigint keeps room.
  sort_order            bigint not null default 0,
  parent_id             text,
  deadline              timestamptz,
  deadline_is_date_only boolean default false,
  reminder_at           timestamptz,
  tags                  text,
  repeat_type           text,
  repeat_config         text,
  repeat_end_date       timestamptz,
  repeat_count          integer,
  repeat_template_id    text,
  repeat_instance_date  timestamptz,
  is_template           boolean default false,
  created_at            timestamptz not null default now(),
  updated_at            timestamptz not null default now(),
  deleted_at            timestamptz
);

create table if not exists public.pomodoro_sessions (
  id               text primary key,
  user_id          text not null default (auth.uid())::text,
  task_id          text,
  note             text,
  type             text not null,
  started_at       timestamptz not null,
  ended_at         timestamptz,
  duration_minutes integer not null,
  -- A session is pushed while it runs, then again once it ends.
  status           text not null,
  created_at       timestamptz not null default now(),
  updated_at       timestamptz not null default now(),
  deleted_at       timestamptz
);

-- Older deployments allowed only finished sessions; widen the rule in place.
alter table public.pomodoro_sessions drop constraint if exists pomodoro_sessions_status_check;
alter table public.pomodoro_sessions add constraint pomodoro_sessions_status_check
  check (status in ('running', 'completed', 'abandoned'));

create table if not exists public.session_attributions (
  session_id text not null,
  task_id    text not null,
  user_id    text not null default (auth.uid())::text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  deleted_at timestamptz,
  -- The application upserts with the conflict target "session_id,task_id".
  primary key (session_id, task_id)
);

create table if not exists public.user_profiles (
  user_id                  text primary key default (auth.uid())::text,
  nickname                 text not null,
  country                  text,
  anonymous_in_leaderboard boolean not null default false,
  nickname_updated_at      timestamptz,
  updated_at               timestamptz not null default now()
);

-- Nicknames are unique regardless of letter case, so "Ann" cannot pose as "ann" on the
-- leaderboard. A duplicate answers SQLSTATE 23505 (HTTP 409), which the application reports as
-- "nickname taken".
create unique index if not exists user_profiles_nickname_key on public.user_profiles (lower(nickname));

-- Earlier pulls read one user's rows by `updated_at`; the profile pull still does.
create index if not exists tasks_user_id_updated_at_idx on public.tasks (user_id, updated_at);
create index if not exists pomodoro_sessions_user_id_updated_at_idx on public.pomodoro_sessions (user_id, updated_at);
create index if not exists session_attributions_user_id_updated_at_idx on public.session_attributions (user_id, updated_at);
create index if not exists user_profiles_user_id_updated_at_idx on public.user_profiles (user_id, updated_at);

-- ---------------------------------------------------------------------------------------------
-- Change sequence and last writer wins on the three synced tables.
--
-- Every insert, and every update that wins, draws the row a new `change_seq` from one sequence;
-- devices pull "change_seq > my cursor" in ascending order. Before drawing, the writer takes a
-- transaction-level advisory lock on the row's owner, so one user's numbers are handed out in
-- commit order: a reader never sees number N+1 committed while N is still to come, and a cursor
-- never skips a row. An update whose `updated_at` is not newer than the stored one keeps the
-- stored row as it is (same `change_seq`), so an upsert's returned row is always the winner.
-- Whatever `change_seq` a client sends is overwritten.
-- ---------------------------------------------------------------------------------------------

create sequence if not exists public.sync_change_seq as bigint;
revoke all on sequence public.sync_change_seq from public, anon, authenticated;

-- Existing deployments: add the column, number the rows already there (oldest change first), then
-- require it. The triggers are dropped first so numbering them is not taken for a stale update.
do $$
declare
  t text;
  key text;
begin
  foreach t in array array['tasks', 'pomodoro_sessions', 'session_attributions'] loop
    key := case t when 'session_attributions' then 'session_id, task_id' else 'id' end;
    execute format('drop trigger if exists sync_change_seq_row on public.%I', t);
    execute format('drop trigger if exists sync_change_seq_statement on public.%I', t);
    execute format('alter table public.%I add column if not exists change_seq bigint', t);
    execute format('update public.%1$I x set change_seq = n.seq '
                   'from (select %2$s, nextval(''public.sync_change_seq'') as seq '
                   '      from (select %2$s from public.%1$I where change_seq is null '
                   '            order by updated_at, %2$s) o) n '
                   'where (%3$s) = (%4$s)', t, key,
                   (select string_agg('x.' || c, ', ') from unnest(string_to_array(key, ', ')) c),
                   (select string_agg('n.' || c, ', ') from unnest(string_to_array(key, ', ')) c));
    execute format('alter table public.%I alter column change_seq set not null', t);
    execute format('create index if not exists %I on public.%I (user_id, change_seq)', t || '_user_id_change_seq_idx', t);
  end loop;
end
$$;

-- The owner's lock, for the row trigger and, ahead of any row lock, for the statement trigger.
create or replace function public.sync_lock_owner(owner text) returns void
language sql volatile security definer set search_path = '' as $$
  select pg_catalog.pg_advisory_xact_lock(pg_catalog.hashtext('quillmere.sync:' || owner))
$$;
revoke execute on function public.sync_lock_owner(text) from public, anon, authenticated;

create or replace function public.sync_change_row() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  if tg_op = 'UPDATE' and new.updated_at <= old.updated_at then
    return old;  -- not newer: the stored row stays and is what the writer gets back
  end if;
  perform public.sync_lock_owner(new.user_id);
  new.change_seq := pg_catalog.nextval('public.sync_change_seq');
  return new;
end
$$;

-- A signed-in writer's rows are all its own (row-level security), so its lock can be taken before
-- the statement locks any row. Otherwise a batch upsert holding a row lock could wait for the owner
-- lock held by another batch that waits for that row: a deadlock.
create or replace function public.sync_change_statement() returns trigger
language plpgsql security definer set search_path = '' as $$
declare
  caller text := (select auth.uid())::text;
begin
  if caller is not null then
    perform public.sync_lock_owner(caller);
  end if;
  return null;
end
$$;
revoke execute on function public.sync_change_row(), public.sync_change_statement() from public, anon, authenticated;

do $$
declare
  t text;
begin
  foreach t in array array['tasks', 'pomodoro_sessions', 'session_attributions'] loop
    execute format('create trigger sync_change_seq_statement before insert or update on public.%I '
                   'for each statement execute function public.sync_change_statement()', t);
    execute format('create trigger sync_change_seq_row before insert or update on public.%I '
                   'for each row execute function public.sync_change_row()', t);
  end loop;
end
$$;

-- ---------------------------------------------------------------------------------------------
-- Privileges and row-level security. Supabase grants every new table to anon and authenticated
-- by default; take that back and give the signed-in role only what the application uses.
-- ---------------------------------------------------------------------------------------------

revoke all on table public.tasks, public.pomodoro_sessions, public.session_attributions, public.user_profiles
  from anon, authenticated;
grant select, insert, update, delete
  on table public.tasks, public.pomodoro_sessions, public.session_attributions, public.user_profiles
  to authenticated;

alter table public.tasks enable row level security;
alter table public.pomodoro_sessions enable row level security;
alter table public.session_attributions enable row level security;
alter table public.user_profiles enable row level security;

-- One policy per command and table: the row's owner must be the caller. `(select auth.uid())`
-- is evaluated once per statement rather than once per row.
do $$
declare
  t text;
begin
  foreach t in array array['tasks', 'pomodoro_sessions', 'session_attributions', 'user_profiles'] loop
    execute format('drop policy if exists %I on public.%I', t || '_select_own', t);
    execute format('drop policy if exists %I on public.%I', t || '_insert_own', t);
    execute format('drop policy if exists %I on public.%I', t || '_update_own', t);
    execute format('drop policy if exists %I on public.%I', t || '_delete_own', t);
    execute format('create policy %I on public.%I for select to authenticated '
                   'using (user_id = (select auth.uid())::text)', t || '_select_own', t);
    execute format('create policy %I on public.%I for insert to authenticated '
                   'with check (user_id = (select auth.uid())::text)', t || '_insert_own', t);
    execute format('create policy %I on public.%I for update to authenticated '
                   'using (user_id = (select auth.uid())::text) '
                   'with check (user_id = (select auth.uid())::text)', t || '_update_own', t);
    execute format('create policy %I on public.%I for delete to authenticated '
                   'using (user_id = (select auth.uid())::text)', t || '_delete_own', t);
  end loop;
end
$$;

-- ---------------------------------------------------------------------------------------------
-- Realtime: the three synced tables publish their changes. Adding a table twice is an error,
-- so each one is added only when missing.
-- ---------------------------------------------------------------------------------------------

do $$
declare
  t text;
begin
  if not exists (select 1 from pg_publication where pubname = 'supabase_realtime') then
    create publication supabase_realtime;
  end if;
  foreach t in array array['tasks', 'pomodoro_sessions', 'session_attributions'] loop
    if not exists (select 1 from pg_publication_tables
                   where pubname = 'supabase_realtime' and schemaname = 'public' and tablename = t) then
      execute format('alter publication supabase_realtime add table public.%I', t);
    end if;
  end loop;
end
$$;
