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

-- Pulls read one user's rows newer than a cursor.
create index if not exists tasks_user_id_updated_at_idx on public.tasks (user_id, updated_at);
create index if not exists pomodoro_sessions_user_id_updated_at_idx on public.pomodoro_sessions (user_id, updated_at);
create index if not exists session_attributions_user_id_updated_at_idx on public.session_attributions (user_id, updated_at);
create index if not exists user_profiles_user_id_updated_at_idx on public.user_profiles (user_id, updated_at);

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
