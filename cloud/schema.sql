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

-- ---------------------------------------------------------------------------------------------
-- Leaderboard: four procedures over completed work sessions, in the caller's local time.
--
-- Counting: sessions of type 'work', status 'completed', not deleted, placed at their end (else
-- start + duration). A session counts at most its real span (ended_at - started_at, when both are
-- there) and at most 24 hours; a user's minutes in a window never exceed the minutes the window
-- has had so far, counted from the window's start or from the start of the user's first session
-- counted in it, whichever is later ("all" has only the latter). Pomodoros are those
-- minutes / 25, rounded down; a user is on the board with at least one. Sessions that overlap
-- cannot add up to more than the time from the first one's start (or the window's start, when
-- later) till now.
--
-- Windows (tz_offset_minutes: the caller's offset from UTC, -720 to 840): day, week (from
-- Monday), month and year begin at local midnight; "all" has no start. Minutes are kept per
-- user and 15-minute UTC slot, so windows of every real time zone (all offsets are multiples of
-- 15 minutes) cut exactly at slot edges. That aggregate is refreshed by the procedures when an
-- hour old.
--
-- Privacy: the board shows nicknames and countries only. A user who asked for anonymity, and a
-- user with no profile (who never chose a public name), appears as U+2063 "anon" with no country.
-- `user_id` is filled only on the caller's own row. Anonymous users are left out of the country
-- figures, which could otherwise name the country of a user alone in it. Only signed-in users
-- may call the procedures; nothing else of the aggregate is readable.
-- ---------------------------------------------------------------------------------------------

create schema if not exists leaderboard_private;
revoke all on schema leaderboard_private from public, anon, authenticated;

-- The clock of the board (tests of the project's own server may replace it).
create or replace function leaderboard_private.clock() returns timestamptz
language sql stable set search_path = '' as $$ select pg_catalog.now() $$;

create table if not exists leaderboard_private.refresh_state (
  id           boolean primary key default true check (id),
  refreshed_at timestamptz not null
);

-- Derived data only: rebuilt whenever the schema is applied, so its definition follows the schema.
drop materialized view if exists leaderboard_private.minutes;
create materialized view leaderboard_private.minutes as
select s.user_id,
       pg_catalog.to_timestamp(pg_catalog.floor(extract(epoch from s.counted_at) / 900) * 900) as slot,
       sum(s.minutes)::bigint as minutes,
       min(s.counted_at - pg_catalog.make_interval(mins => s.minutes)) as first_start
from (select c.user_id, c.counted_at,
             least(c.duration, 1440,
                   coalesce(pg_catalog.floor(extract(epoch from c.ended_at - c.started_at) / 60)::int, 1440)) as minutes
      from (select p.user_id, p.started_at, p.ended_at, greatest(p.duration_minutes, 0) as duration,
                   coalesce(p.ended_at, p.started_at + pg_catalog.make_interval(mins => greatest(p.duration_minutes, 0)))
                     as counted_at
            from public.pomodoro_sessions p
            where p.type = 'work' and p.status = 'completed' and p.deleted_at is null) c
      -- Sessions ending in the future (a clock set wrong) wait until their time has come.
      where c.counted_at <= (select leaderboard_private.clock())) s
where s.minutes > 0
group by 1, 2
with no data;
create unique index leaderboard_minutes_key on leaderboard_private.minutes (user_id, slot);
create index leaderboard_minutes_slot on leaderboard_private.minutes (slot);
revoke all on leaderboard_private.minutes from public, anon, authenticated;

insert into leaderboard_private.refresh_state (id, refreshed_at) values (true, '-infinity')
on conflict (id) do update set refreshed_at = '-infinity';
revoke all on leaderboard_private.refresh_state from public, anon, authenticated;

-- Refreshes the aggregate when it is an hour old. Of concurrent callers one refreshes; the others
-- go on with what is there (or wait for the refresh to commit when the aggregate is empty).
create or replace function leaderboard_private.refresh_if_stale() returns void
language plpgsql volatile security definer set search_path = '' as $$
declare
  stamp timestamptz;
begin
  select refreshed_at into stamp from leaderboard_private.refresh_state;
  if stamp > leaderboard_private.clock() - interval '1 hour' then
    return;
  end if;
  if stamp = '-infinity' then
    perform pg_catalog.pg_advisory_xact_lock(pg_catalog.hashtext('quillmere.leaderboard.refresh'));
  elsif not pg_catalog.pg_try_advisory_xact_lock(pg_catalog.hashtext('quillmere.leaderboard.refresh')) then
    return;
  end if;
  -- Another caller may have refreshed while this one waited for the lock.
  select refreshed_at into stamp from leaderboard_private.refresh_state;
  if stamp > leaderboard_private.clock() - interval '1 hour' then
    return;
  end if;
  refresh materialized view leaderboard_private.minutes;
  update leaderboard_private.refresh_state set refreshed_at = leaderboard_private.clock();
end
$$;

-- Every user with at least one pomodoro in each window: minutes (capped), pomodoros, the days the
-- window has had so far (today included) and the rank (ties share it: 1, 1, 3).
create or replace function leaderboard_private.standings(tz_offset_minutes integer)
returns table (window_kind text, window_order integer, user_id text, minutes bigint, pomodoros bigint,
               days integer, rank bigint)
language plpgsql volatile security definer set search_path = '' as $$
#variable_conflict use_column
declare
  -- Read once: the clock is a function, which the query would otherwise call for every row.
  now_utc timestamptz := leaderboard_private.clock();
  local_now timestamp := (now_utc at time zone 'UTC') + pg_catalog.make_interval(mins => tz_offset_minutes);
begin
  if tz_offset_minutes is null or tz_offset_minutes not between -720 and 840 then
    raise exception 'tz_offset_minutes must be a whole number of minutes from -720 to 840'
      using errcode = '22023';
  end if;
  if auth.uid() is null then
    raise exception 'sign in to see the leaderboard' using errcode = '42501';
  end if;
  perform leaderboard_private.refresh_if_stale();
  return query
  with clock as (select now_utc as now_utc, local_now as local_now),
  windows as (
    select k.kind, k.ord, c.now_utc, c.local_now,
           (pg_catalog.date_trunc(k.unit, c.local_now) - pg_catalog.make_interval(mins => tz_offset_minutes))
             at time zone 'UTC' as start_utc
    from clock c,
         (values ('day', 1, 'day'), ('week', 2, 'week'), ('month', 3, 'month'), ('year', 4, 'year'),
                 ('all', 5, null)) as k(kind, ord, unit)
  ),
  per_user as (
    select w.kind, w.ord, w.now_utc, w.local_now, w.start_utc, m.user_id,
           sum(m.minutes) as minutes, min(m.first_start) as first_start
    from windows w
    join leaderboard_private.minutes m on (w.start_utc is null or m.slot >= w.start_utc) and m.slot <= w.now_utc
    group by w.kind, w.ord, w.now_utc, w.local_now, w.start_utc, m.user_id
  ),
  capped as (
    select p.kind, p.ord, p.user_id,
           least(p.minutes,
                 greatest(pg_catalog.floor(extract(epoch from p.now_utc - greatest(p.start_utc, p.first_start)) / 60),
                          0))::bigint as minutes,
           (p.local_now::date
              - (coalesce(p.start_utc, p.first_start) at time zone 'UTC'
                 + pg_catalog.make_interval(mins => tz_offset_minutes))::date + 1)::integer as days
    from per_user p
  )
  select c.kind, c.ord, c.user_id, c.minutes, c.minutes / 25, greatest(c.days, 1),
         pg_catalog.rank() over (partition by c.kind order by c.minutes / 25 desc)
  from capped c
  where c.minutes >= 25;
end
$$;

-- The name and country the board may show for a user.
create or replace function leaderboard_private.public_face(owner text, out nickname text, out country text)
language sql stable security definer set search_path = '' as $$
  select coalesce((select case when p.anonymous_in_leaderboard then null else p.nickname end
                   from public.user_profiles p where p.user_id = owner), U&'\2063' || 'anon'),
         (select case when p.anonymous_in_leaderboard then null else p.country end
          from public.user_profiles p where p.user_id = owner)
$$;

revoke all on all functions in schema leaderboard_private from public, anon, authenticated;

-- The first 100 of each window by pomodoros (then minutes); ties share a rank, and a tie at the
-- cut is cut there.
create or replace function public.leaderboard_top(tz_offset_minutes integer)
returns table (window_kind text, rank integer, user_id text, nickname text, country text, pomodoros integer,
               avg_per_day numeric)
language sql volatile security definer set search_path = '' as $$
  select s.window_kind, s.rank::integer,
         case when s.user_id = (select auth.uid())::text then s.user_id end,
         f.nickname, f.country, s.pomodoros::integer,
         round(s.pomodoros::numeric / s.days, 2)
  from (select st.*, pg_catalog.row_number() over (partition by st.window_kind
                                                     order by st.pomodoros desc, st.minutes desc, st.user_id) as n
        from leaderboard_private.standings(tz_offset_minutes) st) s,
       lateral leaderboard_private.public_face(s.user_id) f
  where s.n <= 100
  order by s.window_order, s.n
$$;

-- One row per window: how many users are on the board, and the caller's rank and pomodoros.
create or replace function public.leaderboard_meta(tz_offset_minutes integer)
returns table (window_kind text, total_users integer, my_rank integer, my_pomodoros integer, my_user_id text)
language sql volatile security definer set search_path = '' as $$
  with st as (select * from leaderboard_private.standings(tz_offset_minutes))
  select k.kind, (select count(*)::integer from st where st.window_kind = k.kind),
         me.rank::integer, coalesce(me.pomodoros, 0)::integer, (select auth.uid())::text
  from (values ('day', 1), ('week', 2), ('month', 3), ('year', 4), ('all', 5)) as k(kind, ord)
  left join st me on me.window_kind = k.kind and me.user_id = (select auth.uid())::text
  order by k.ord
$$;

-- How many users reached each pomodoro count, per window (every user with at least one).
create or replace function public.pomodoro_distribution(tz_offset_minutes integer)
returns table (window_kind text, pomodoros integer, user_count integer)
language sql volatile security definer set search_path = '' as $$
  select st.window_kind, st.pomodoros::integer, count(*)::integer
  from leaderboard_private.standings(tz_offset_minutes) st
  group by st.window_kind, st.window_order, st.pomodoros
  order by st.window_order, st.pomodoros
$$;

-- The three countries with the most pomodoros per head, per window, among users who show their
-- country.
create or replace function public.top_countries(tz_offset_minutes integer)
returns table (window_kind text, country text, user_count integer, total_pomodoros integer, avg_pomodoros numeric)
language sql volatile security definer set search_path = '' as $$
  select r.window_kind, r.country, r.user_count, r.total_pomodoros, r.avg_pomodoros
  from (select c.*, pg_catalog.row_number() over (partition by c.window_kind
                                                    order by c.avg_pomodoros desc, c.total_pomodoros desc, c.country)
                      as n
        from (select st.window_kind, st.window_order, f.country, count(*)::integer as user_count,
                     sum(st.pomodoros)::integer as total_pomodoros,
                     round(sum(st.pomodoros)::numeric / count(*), 2) as avg_pomodoros
              from leaderboard_private.standings(tz_offset_minutes) st,
                   lateral leaderboard_private.public_face(st.user_id) f
              where f.country is not null
              group by st.window_kind, st.window_order, f.country) c) r
  where r.n <= 3
  order by r.window_order, r.n
$$;

revoke execute on function public.leaderboard_top(integer), public.leaderboard_meta(integer),
  public.pomodoro_distribution(integer), public.top_countries(integer) from public, anon;
grant execute on function public.leaderboard_top(integer), public.leaderboard_meta(integer),
  public.pomodoro_distribution(integer), public.top_countries(integer) to authenticated;
