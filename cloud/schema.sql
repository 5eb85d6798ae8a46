-- Quillmere cloud schema for a Supabase project.
--
-- Run it as it stands in the project's SQL editor or with psql against the project database
-- (psql "$DATABASE_URL" -v ON_ERROR_STOP=1 -f cloud/schema.sql). The whole file is one transaction:
-- writers and readers wait while it runs and then meet the new schema whole, and a failure leaves
-- the old one as it was. Running it again is harmless: tables are created only when missing, rules
-- are dropped and recreated, and the leaderboard's derived data is rebuilt.
--
-- Every row belongs to the user in `user_id` (the text form of auth.users.id, as the application
-- sends it). Row-level security limits each signed-in user to their own rows; the anonymous role
-- gets nothing. Deletions travel as rows with `deleted_at` set, so the application never removes
-- rows, but a user may still delete their own.

begin;

-- Take every table this file changes before changing any: writes and leaderboard calls already
-- under way finish first, and none can start until the commit. They are taken all at once, and
-- only when all are free (retried for up to about 10 seconds, then waited for): a caller holding
-- one while waiting for another that this file held would otherwise deadlock with it.
do $$
declare
  names text;
  tries integer := 0;
begin
  select string_agg(t, ', ') into names
  from unnest(array['leaderboard_private.refresh_state', 'leaderboard_private.dirty', 'leaderboard_private.members',
                    'leaderboard_private.slots', 'leaderboard_private.ranked', 'leaderboard_private.ranked_ready',
                    'public.tasks', 'public.pomodoro_sessions', 'public.session_attributions',
                    'public.user_profiles']) t
  where (select c.relkind from pg_catalog.pg_class c where c.oid = pg_catalog.to_regclass(t)) = 'r';
  if names is null then
    return;
  end if;
  loop
    begin
      execute 'lock table ' || names || ' in access exclusive mode nowait';
      return;
    exception when lock_not_available then
      tries := tries + 1;
      exit when tries >= 500;
      perform pg_catalog.pg_sleep(0.02);
    end;
  end loop;
  execute 'lock table ' || names || ' in access exclusive mode';
end
$$;

-- ---------------------------------------------------------------------------------------------
-- Tables: exactly the columns the application reads and writes, and the receipt time of a session.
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

-- The triggers are dropped here and made again below, inside this transaction, so that numbering
-- and stamping the rows already there is not taken for client writes.
do $$
declare
  t text;
begin
  foreach t in array array['tasks', 'pomodoro_sessions', 'session_attributions', 'user_profiles'] loop
    execute format('drop trigger if exists sync_change_seq_row on public.%I', t);
    execute format('drop trigger if exists sync_change_seq_statement on public.%I', t);
  end loop;
  drop trigger if exists sync_session_receipt on public.pomodoro_sessions;
  drop trigger if exists leaderboard_mark_insert_delete on public.pomodoro_sessions;
  drop trigger if exists leaderboard_mark_update on public.pomodoro_sessions;
  drop trigger if exists profile_write on public.user_profiles;
end
$$;

-- When the server received a session's counted facts (type, status, times, duration): set by the
-- server on every insert and on every update that changes one of them, whatever a client sends.
-- The leaderboard ranks a session only when it arrived within 7 days of its end. Rows stored before
-- the column existed take their own `updated_at`, no later than now: the best evidence there is.
alter table public.pomodoro_sessions add column if not exists received_at timestamptz;
update public.pomodoro_sessions set received_at = least(updated_at, now()) where received_at is null;
alter table public.pomodoro_sessions alter column received_at set default now();
alter table public.pomodoro_sessions alter column received_at set not null;

-- ---------------------------------------------------------------------------------------------
-- Rules every row must keep. A row that breaks one is refused with SQLSTATE 23514 (HTTP 400), the
-- other rows of a sync are not affected. Rows stored before a rule existed are kept (the rules are
-- added NOT VALID, so applying this file never fails on them) and the leaderboard leaves them out.
--
-- Times: finite, not before 2000 and not more than a day ahead of the server's clock; a session
-- ends no earlier than it starts and lasts 0 to 1,440 minutes (a paused session may span longer
-- than its minutes, so the span itself is not bounded). Profiles: a nickname of 1 to 20 UTF-16
-- code units without white space at either end (the server trims it), a country that is an ISO
-- 3166-1 alpha-2 code (as ICU lists them, which adds XK, DG, EA and IC) or null.
-- ---------------------------------------------------------------------------------------------

do $$
declare
  window_rule constant text := '(%1$I >= timestamptz ''2000-01-01 00:00:00+00'' and %1$I <= now() + interval ''1 day'')';
  rule record;
begin
  for rule in
    select * from (values
      ('tasks', 'tasks_times_check',
       format(window_rule, 'created_at') || ' and ' || format(window_rule, 'updated_at')
         || ' and (deleted_at is null or ' || format(window_rule, 'deleted_at') || ')'),
      ('session_attributions', 'session_attributions_times_check',
       format(window_rule, 'created_at') || ' and ' || format(window_rule, 'updated_at')
         || ' and (deleted_at is null or ' || format(window_rule, 'deleted_at') || ')'),
      ('pomodoro_sessions', 'pomodoro_sessions_times_check',
       format(window_rule, 'created_at') || ' and ' || format(window_rule, 'updated_at')
         || ' and (deleted_at is null or ' || format(window_rule, 'deleted_at') || ')'
         || ' and ' || format(window_rule, 'started_at')
         || ' and (ended_at is null or (ended_at >= started_at and ' || format(window_rule, 'ended_at') || '))'),
      ('pomodoro_sessions', 'pomodoro_sessions_duration_check', 'duration_minutes between 0 and 1440'),
      -- Older deployments allowed only finished sessions; the rule is wider now.
      ('pomodoro_sessions', 'pomodoro_sessions_status_check', 'status in (''running'', ''completed'', ''abandoned'')'),
      ('user_profiles', 'user_profiles_times_check',
       format(window_rule, 'updated_at')
         || ' and (nickname_updated_at is null or ' || format(window_rule, 'nickname_updated_at') || ')'),
      -- Characters beyond U+FFFF take two UTF-16 code units.
      ('user_profiles', 'user_profiles_nickname_check',
       'pg_catalog.char_length(nickname) + pg_catalog.char_length(pg_catalog.regexp_replace(nickname, '
         || '''[^\U00010000-\U0010FFFF]'', '''', ''g'')) between 1 and 20 and nickname !~ '
         || '''^[\t\n\u000b\f\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]|'
         || '[\t\n\u000b\f\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]$'''),
      ('user_profiles', 'user_profiles_country_check',
       'country is null or country = any (''{AD,AE,AF,AG,AI,AL,AM,AO,AQ,AR,AS,AT,AU,AW,AX,AZ,BA,BB,BD,BE,BF,BG,'
         || 'BH,BI,BJ,BL,BM,BN,BO,BQ,BR,BS,BT,BV,BW,BY,BZ,CA,CC,CD,CF,CG,CH,CI,CK,CL,CM,CN,CO,CR,CU,CV,CW,CX,'
         || 'CY,CZ,DE,DG,DJ,DK,DM,DO,DZ,EA,EC,EE,EG,EH,ER,ES,ET,FI,FJ,FK,FM,FO,FR,GA,GB,GD,GE,GF,GG,GH,GI,GL,'
         || 'GM,GN,GP,GQ,GR,GS,GT,GU,GW,GY,HK,HM,HN,HR,HT,HU,IC,ID,IE,IL,IM,IN,IO,IQ,IR,IS,IT,JE,JM,JO,JP,KE,'
         || 'KG,KH,KI,KM,KN,KP,KR,KW,KY,KZ,LA,LB,LC,LI,LK,LR,LS,LT,LU,LV,LY,MA,MC,MD,ME,MF,MG,MH,MK,ML,MM,MN,'
         || 'MO,MP,MQ,MR,MS,MT,MU,MV,MW,MX,MY,MZ,NA,NC,NE,NF,NG,NI,NL,NO,NP,NR,NU,NZ,OM,PA,PE,PF,PG,PH,PK,PL,'
         || 'PM,PN,PR,PS,PT,PW,PY,QA,RE,RO,RS,RU,RW,SA,SB,SC,SD,SE,SG,SH,SI,SJ,SK,SL,SM,SN,SO,SR,SS,ST,SV,SX,'
         || 'SY,SZ,TC,TD,TF,TG,TH,TJ,TK,TL,TM,TN,TO,TR,TT,TV,TW,TZ,UA,UG,UM,US,UY,UZ,VA,VC,VE,VG,VI,VN,VU,WF,'
         || 'WS,XK,YE,YT,ZA,ZM,ZW}''::text[])')
    ) as r(tab, name, expr)
  loop
    execute format('alter table public.%I drop constraint if exists %I', rule.tab, rule.name);
    execute format('alter table public.%I add constraint %I check (%s) not valid', rule.tab, rule.name, rule.expr);
  end loop;
end
$$;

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
--
-- Client clocks: an infinite `updated_at` is refused (23514); one more than 5 minutes ahead of the
-- server's clock is stored as the server's clock. A stored stamp beyond that tolerance (kept from
-- before the rule) loses to any write, so one bad clock cannot freeze a row.
-- ---------------------------------------------------------------------------------------------

create sequence if not exists public.sync_change_seq as bigint;
revoke all on sequence public.sync_change_seq from public, anon, authenticated;

-- Existing deployments: add the column, number the rows already there (oldest change first), then
-- require it.
do $$
declare
  t text;
  key text;
begin
  foreach t in array array['tasks', 'pomodoro_sessions', 'session_attributions'] loop
    key := case t when 'session_attributions' then 'session_id, task_id' else 'id' end;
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

-- A client's stamp as stored: an infinite one is refused; one more than 5 minutes ahead of the
-- server's clock becomes the server's time, so a fast clock cannot win every later write.
create or replace function public.sync_client_stamp(stamp timestamptz) returns timestamptz
language plpgsql stable security definer set search_path = '' as $$
begin
  if not pg_catalog.isfinite(stamp) then
    raise exception 'updated_at must be a finite time' using errcode = '23514';
  end if;
  if stamp > pg_catalog.now() + interval '5 minutes' then
    return pg_catalog.now();
  end if;
  return stamp;
end
$$;

-- Whether a stored stamp is within that tolerance; one beyond it (stored before the rule) loses to
-- any write.
create or replace function public.sync_stamp_trusted(stamp timestamptz) returns boolean
language sql stable security definer set search_path = '' as $$
  select stamp <= pg_catalog.now() + interval '5 minutes'
$$;
revoke execute on function public.sync_client_stamp(timestamptz), public.sync_stamp_trusted(timestamptz)
  from public, anon, authenticated;

create or replace function public.sync_change_row() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  new.updated_at := public.sync_client_stamp(new.updated_at);
  if tg_op = 'UPDATE' and new.updated_at <= old.updated_at and public.sync_stamp_trusted(old.updated_at) then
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

-- Runs after the change-sequence trigger (triggers fire in name order), so a losing write meets
-- the stored row here and keeps its receipt time. The leaderboard's clock is the server's clock
-- (tests of the project's own server stop it).
create or replace function public.sync_session_receipt() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  if tg_op = 'INSERT'
     or (new.type, new.status, new.started_at, new.ended_at, new.duration_minutes)
        is distinct from (old.type, old.status, old.started_at, old.ended_at, old.duration_minutes) then
    new.received_at := leaderboard_private.clock();
  else
    new.received_at := old.received_at;
  end if;
  return new;
end
$$;

-- The profile: the same clock rules and last writer wins (no change sequence: the profile is
-- pulled by `updated_at`), and the nickname trimmed as the application trims it. Only an older
-- stamp loses here: the application stamps profiles in whole seconds, and an edit pushed within the
-- second of the previous push must still land.
create or replace function public.profile_write() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  new.updated_at := public.sync_client_stamp(new.updated_at);
  if tg_op = 'UPDATE' and new.updated_at < old.updated_at and public.sync_stamp_trusted(old.updated_at) then
    return old;
  end if;
  new.nickname := pg_catalog.regexp_replace(new.nickname,
    '^[\t\n\u000b\f\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]+|'
    '[\t\n\u000b\f\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]+$', '', 'g');
  return new;
end
$$;

revoke execute on function public.sync_change_row(), public.sync_change_statement(), public.sync_session_receipt(),
  public.profile_write() from public, anon, authenticated;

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
-- What counts (what a person could really have done): sessions of type 'work', status
-- 'completed', not deleted, that keep the rules above and reached the server within 7 days of
-- their end (`received_at`), placed at their end (else start + duration). A session counts its
-- duration, at most its real span (ended_at - started_at) and at most 60 minutes (the longest work
-- phase the settings offer), as the minutes just before its end; a user's overlapping sessions
-- count once (the union of those spans). Sessions ending in the future wait until their time has
-- come. Pomodoros are minutes / 25, rounded down; a user is on the board with at least one.
--
-- Windows (tz_offset_minutes: the caller's offset from UTC, -720 to 840, taken to the nearest
-- quarter hour, as every real time zone is): day, week (from Monday), month and year begin at
-- local midnight; "all" has no start.
--
-- Refresh: each user's counted seconds per 15-minute UTC slot (with a running total) are kept in
-- `slots`, rebuilt per user when their sessions change (a trigger marks them) or when a session of
-- theirs that ended in the future comes due. A refresh runs when the figures are a minute old: by
-- pg_cron every minute when the project has it, else by the first call after that minute (one
-- caller refreshes, the others read the previous figures, which no refresh locks). Each refresh
-- starts a generation; the standings of a generation are computed once per time-zone offset, by the
-- first call that needs them, and kept. A refresh or a computation that fails is logged (WARNING)
-- and the previous figures are served.
--
-- Privacy: the board shows nicknames and countries only. A user who asked for anonymity, a user
-- with no profile (who never chose a public name) and a profile stored before the rules that
-- breaks them appear as U+2063 "anon" with no country. `user_id` is filled only on the caller's
-- own row. Anonymous users are left out of the country figures, which could otherwise name the
-- country of a user alone in it. Only signed-in users may call the procedures; nothing else of the
-- leaderboard is readable.
-- ---------------------------------------------------------------------------------------------

create schema if not exists leaderboard_private;
revoke all on schema leaderboard_private from public, anon, authenticated;

-- The clock of the board. Made only when missing, so that a replacement (tests of the project's own
-- server stop it) survives applying this file again.
do $$
begin
  if pg_catalog.to_regprocedure('leaderboard_private.clock()') is null then
    create function leaderboard_private.clock() returns timestamptz
    language sql stable set search_path = '' as 'select pg_catalog.now()';
  end if;
end
$$;

-- Derived data only: dropped and rebuilt whenever the schema is applied, so it follows the schema.
drop materialized view if exists leaderboard_private.minutes;
drop function if exists leaderboard_private.refresh_if_stale();
drop function if exists leaderboard_private.standings(integer);
drop function if exists leaderboard_private.current(integer);
drop function if exists leaderboard_private.public_face(text);
drop table if exists leaderboard_private.refresh_state, leaderboard_private.dirty, leaderboard_private.members,
  leaderboard_private.slots, leaderboard_private.ranked, leaderboard_private.ranked_ready;

create table leaderboard_private.refresh_state (
  id           boolean primary key default true check (id),
  generation   bigint not null,
  board_now    timestamptz not null,  -- the board's clock when the figures were made: windows end here
  refreshed_at timestamptz not null,  -- when they were made (tests age it)
  attempted_at timestamptz,           -- the last try, which a failing refresh waits a minute after
  failed_at    timestamptz,
  last_error   text
);
insert into leaderboard_private.refresh_state (generation, board_now, refreshed_at)
values (0, '-infinity', '-infinity');

-- Users whose sessions changed since the last refresh. Inserts only, and a refresh deletes what it
-- sees, so a writer never waits for a refresh.
create table leaderboard_private.dirty (user_id text not null);

create table leaderboard_private.members (
  user_id       text primary key,
  total         double precision not null,  -- counted seconds, sessions ended by the refresh
  first_end     timestamptz,                -- the end of the first counted session
  pending_until timestamptz                 -- the first end still to come
);
create index leaderboard_members_pending on leaderboard_private.members (pending_until);

create table leaderboard_private.slots (
  user_id text not null,
  slot    timestamptz not null,        -- start of the 15-minute UTC slot of the sessions' ends
  seconds double precision not null,
  cum     double precision not null,   -- the user's seconds up to and including this slot
  primary key (user_id, slot)
);

create table leaderboard_private.ranked (
  generation bigint not null,
  tz         integer not null,
  ord        integer not null,  -- window: 1 day, 2 week, 3 month, 4 year, 5 all
  pos        integer not null,  -- place in the window by pomodoros, then minutes, then user id
  user_id    text not null,
  minutes    bigint not null,
  pomodoros  integer not null,
  days       integer not null,
  rank       integer not null,
  primary key (generation, tz, ord, pos)
);
create index leaderboard_ranked_user on leaderboard_private.ranked (generation, tz, user_id);

create table leaderboard_private.ranked_ready (
  generation bigint not null,
  tz         integer not null,
  primary key (generation, tz)
);

revoke all on all tables in schema leaderboard_private from public, anon, authenticated;

-- Marks the owner of a changed session for the next refresh.
create or replace function leaderboard_private.mark() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  if tg_op <> 'INSERT' then
    insert into leaderboard_private.dirty (user_id) values (old.user_id);
  end if;
  if tg_op <> 'DELETE' and (tg_op = 'INSERT' or new.user_id is distinct from old.user_id) then
    insert into leaderboard_private.dirty (user_id) values (new.user_id);
  end if;
  return null;
end
$$;

-- Rebuilds the slots and the member row of `users` from their sessions, as of `board_now`. The
-- rules of the table are checked again (rows stored before them are not trusted), inside CASE so
-- that no arithmetic runs on a row that fails them; all figures are bounded by them.
create or replace function leaderboard_private.rebuild(users text[], board_now timestamptz) returns void
language plpgsql volatile security definer set search_path = '' as $$
begin
  delete from leaderboard_private.slots where user_id = any (users);
  delete from leaderboard_private.members where user_id = any (users);
  -- Materialized, so that each row's rules and figures are worked out once.
  with valid as materialized (
    select p.user_id, p.id, p.started_at, p.ended_at, p.duration_minutes, p.received_at,
           p.duration_minutes between 0 and 1440
             and p.started_at >= timestamptz '2000-01-01 00:00:00+00' and p.started_at <= board_now + interval '1 day'
             and (p.ended_at is null or (p.ended_at >= p.started_at and p.ended_at <= board_now + interval '1 day'))
             and p.received_at >= timestamptz '2000-01-01 00:00:00+00' and pg_catalog.isfinite(p.received_at) as ok
    from public.pomodoro_sessions p
    where p.user_id = any (users) and p.type = 'work' and p.status = 'completed' and p.deleted_at is null
  ),
  counted as materialized (
    select v.user_id, v.id,
           case when v.ok then coalesce(v.ended_at, v.started_at + pg_catalog.make_interval(mins => v.duration_minutes))
             end as end_at,
           case when v.ok then least(v.duration_minutes * 60.0,
                                     coalesce(pg_catalog.date_part('epoch', v.ended_at - v.started_at), 3600.0),
                                     3600.0) end as secs,
           case when v.ok then v.received_at end as received_at
    from valid v
  ),
  due as (
    select c.user_id, c.id, c.end_at, pg_catalog.date_part('epoch', c.end_at) as e, c.secs
    from counted c
    where c.end_at <= board_now and c.secs > 0 and c.received_at <= c.end_at + interval '7 days'
  ),
  -- Sweep each user's spans by start: a span adds only what reaches past every earlier one.
  swept as (
    select d.user_id, d.end_at,
           greatest(0.0, d.e - greatest(d.e - d.secs,
                                        coalesce(max(d.e) over (partition by d.user_id order by d.e - d.secs, d.e, d.id
                                                                rows between unbounded preceding and 1 preceding),
                                                 d.e - d.secs))) as secs
    from due d
  ),
  per_slot as (
    select s.user_id, pg_catalog.to_timestamp(pg_catalog.floor(pg_catalog.date_part('epoch', s.end_at) / 900) * 900)
             as slot,
           sum(s.secs) as seconds
    from swept s
    where s.secs > 0
    group by 1, 2
  ),
  stored as (
    insert into leaderboard_private.slots (user_id, slot, seconds, cum)
    select p.user_id, p.slot, p.seconds, sum(p.seconds) over (partition by p.user_id order by p.slot)
    from per_slot p
  )
  -- One pass over the sessions: the member rows come from the same figures.
  insert into leaderboard_private.members (user_id, total, first_end, pending_until)
  select u.user_id, coalesce(t.total, 0), t.first_end, f.pending_until
  from (select distinct x as user_id from unnest(users) x) u
  left join (select p.user_id, sum(p.seconds) as total, min(p.slot) as first_end
             from per_slot p group by p.user_id) t on t.user_id = u.user_id
  left join (select c.user_id, min(c.end_at) as pending_until
             from counted c where c.end_at > board_now group by c.user_id) f on f.user_id = u.user_id
  where t.total is not null or f.pending_until is not null;
end
$$;

-- A refresh: the users marked since the last one and those with a session come due are rebuilt,
-- and a new generation begins. `force` skips the minute's wait and takes every marked user. Of
-- concurrent callers one refreshes and the others return at once. A failure is logged, recorded, and leaves the previous
-- figures in place; a user whose rebuild fails alone keeps the previous figures and stays marked.
create or replace function leaderboard_private.refresh(force boolean default false) returns void
language plpgsql volatile security definer set search_path = '' as $$
declare
  clock_now timestamptz := leaderboard_private.clock();
  state leaderboard_private.refresh_state;
  users text[];
  u text;
  gen bigint;
begin
  if not pg_catalog.pg_try_advisory_xact_lock(pg_catalog.hashtext('quillmere.leaderboard.refresh')) then
    return;
  end if;
  select * into state from leaderboard_private.refresh_state;
  if not force and ((state.refreshed_at > clock_now - interval '1 minute' and state.refreshed_at <= clock_now)
                    or (state.attempted_at > clock_now - interval '1 minute' and state.attempted_at <= clock_now)) then
    return;
  end if;
  update leaderboard_private.refresh_state set attempted_at = clock_now;
  -- A call's refresh takes at most 500 users, so a burst of writes cannot make one call slow;
  -- the rest wait for the next refresh.
  with taken as (delete from leaderboard_private.dirty d
                 where d.user_id in (select x.user_id from leaderboard_private.dirty x group by x.user_id
                                     limit case when force then null else 500 end)
                 returning d.user_id)
  select array(select user_id from taken
               union
               select m.user_id from leaderboard_private.members m where m.pending_until <= clock_now)
  into users;
  begin
    perform leaderboard_private.rebuild(users, clock_now);
  exception when others then
    raise warning 'leaderboard refresh of % users failed (%: %); rebuilding them one by one',
      pg_catalog.cardinality(users), sqlstate, sqlerrm;
    update leaderboard_private.refresh_state set failed_at = clock_now, last_error = sqlstate || ': ' || sqlerrm;
    foreach u in array users loop
      begin
        perform leaderboard_private.rebuild(array[u], clock_now);
      exception when others then
        raise warning 'leaderboard refresh of user % failed (%: %); the previous figures stay', u, sqlstate, sqlerrm;
        insert into leaderboard_private.dirty (user_id) values (u);
      end;
    end loop;
  end;
  update leaderboard_private.refresh_state
  set generation = generation + 1, board_now = clock_now, refreshed_at = clock_now
  returning generation into gen;
  delete from leaderboard_private.ranked where generation < gen;
  delete from leaderboard_private.ranked_ready where generation < gen;
exception when others then
  -- Anything else (the whole refresh) rolls back to here: the previous generation stays.
  raise warning 'leaderboard refresh failed (%: %); the previous figures stay', sqlstate, sqlerrm;
end
$$;

-- The standings of generation `gen` for one offset: every user with at least one pomodoro in each
-- window, with minutes, pomodoros, the days the window has had so far (today included; "all":
-- since the day of the user's first counted session) and the rank (ties share it: 1, 1, 3).
create or replace function leaderboard_private.compute(gen bigint, board_now timestamptz, tz_key integer) returns void
language plpgsql volatile security definer set search_path = '' as $$
declare
  local_now timestamp := (board_now at time zone 'UTC') + pg_catalog.make_interval(mins => tz_key);
begin
  insert into leaderboard_private.ranked (generation, tz, ord, pos, user_id, minutes, pomodoros, days, rank)
  with windows as (
    select k.ord, k.unit,
           case when k.unit is not null then
             (pg_catalog.date_trunc(k.unit, local_now) - pg_catalog.make_interval(mins => tz_key)) at time zone 'UTC' end
             as start_utc
    from (values (1, 'day'), (2, 'week'), (3, 'month'), (4, 'year'), (5, null)) as k(ord, unit)
  ),
  per_user as (
    select w.ord, m.user_id,
           pg_catalog.floor((m.total - coalesce(b.cum, 0)) / 60)::bigint as minutes,
           case when w.unit is null
                then local_now::date - ((m.first_end at time zone 'UTC') + pg_catalog.make_interval(mins => tz_key))::date
                else local_now::date - pg_catalog.date_trunc(w.unit, local_now)::date end + 1 as days
    from windows w
    cross join leaderboard_private.members m
    left join lateral (select s.cum from leaderboard_private.slots s
                       where w.start_utc is not null and s.user_id = m.user_id and s.slot < w.start_utc
                       order by s.slot desc limit 1) b on true
    where m.total >= 1500
  )
  select gen, tz_key, p.ord,
         pg_catalog.row_number() over (partition by p.ord order by p.minutes / 25 desc, p.minutes desc, p.user_id),
         p.user_id, p.minutes, (p.minutes / 25)::integer, greatest(p.days, 1),
         pg_catalog.rank() over (partition by p.ord order by p.minutes / 25 desc)
  from per_user p
  where p.minutes >= 25;
  insert into leaderboard_private.ranked_ready (generation, tz) values (gen, tz_key);
end
$$;

-- Which standings a call reads: the newest generation's for the caller's offset (taken to the
-- nearest quarter hour), refreshed first when a minute old and computed first when missing.
create or replace function leaderboard_private.current(tz_offset_minutes integer, out gen bigint, out tz integer)
language plpgsql volatile security definer set search_path = '' as $$
declare
  state leaderboard_private.refresh_state;
  board_now timestamptz := leaderboard_private.clock();
begin
  if tz_offset_minutes is null or tz_offset_minutes not between -720 and 840 then
    raise exception 'tz_offset_minutes must be a whole number of minutes from -720 to 840'
      using errcode = '22023';
  end if;
  if auth.uid() is null then
    raise exception 'sign in to see the leaderboard' using errcode = '42501';
  end if;
  tz := (pg_catalog.round(tz_offset_minutes / 15.0) * 15)::integer;
  select * into state from leaderboard_private.refresh_state;
  if not (state.refreshed_at > board_now - interval '1 minute' and state.refreshed_at <= board_now) then
    perform leaderboard_private.refresh();
    select * into state from leaderboard_private.refresh_state;
  end if;
  gen := state.generation;
  if not exists (select 1 from leaderboard_private.ranked_ready r where r.generation = gen and r.tz = current.tz) then
    -- One caller per generation and offset computes; the others wait for it and read.
    perform pg_catalog.pg_advisory_xact_lock(
      pg_catalog.hashtextextended('quillmere.leaderboard.ranked:' || gen || ':' || tz, 0));
    if not exists (select 1 from leaderboard_private.ranked_ready r where r.generation = gen and r.tz = current.tz) then
      begin
        perform leaderboard_private.compute(gen, state.board_now, tz);
      exception when others then
        raise warning 'leaderboard standings for offset % failed (%: %); the previous figures stay', tz, sqlstate,
          sqlerrm;
        select max(r.generation) into gen from leaderboard_private.ranked_ready r where r.tz = current.tz;
      end;
    end if;
  end if;
end
$$;

-- The name and country the board may show for a user (null profile: none chosen).
create or replace function leaderboard_private.face_nickname(p public.user_profiles) returns text
language sql immutable set search_path = '' as $$
  select case when p.user_id is null or p.anonymous_in_leaderboard
                   or pg_catalog.char_length(p.nickname) not between 1 and 20 then U&'\2063' || 'anon'
              else p.nickname end
$$;
create or replace function leaderboard_private.face_country(p public.user_profiles) returns text
language sql immutable set search_path = '' as $$
  select case when p.user_id is null or p.anonymous_in_leaderboard
                   or pg_catalog.char_length(p.nickname) not between 1 and 20
                   or p.country !~ '^[A-Z]{2}$' then null
              else p.country end
$$;

revoke all on all functions in schema leaderboard_private from public, anon, authenticated;

-- Seconds-late figures cost nothing to keep current: with pg_cron in the project, refresh every
-- minute in the background, so callers never do.
do $$
begin
  if exists (select 1 from pg_catalog.pg_extension where extname = 'pg_cron') then
    begin
      perform cron.schedule('quillmere-leaderboard-refresh', '* * * * *',
                            'select leaderboard_private.refresh()');
    exception when others then
      raise warning 'pg_cron did not take the leaderboard refresh (%); calls will refresh it', sqlerrm;
    end;
  end if;
end
$$;

-- The first 100 of each window by pomodoros (then minutes); ties share a rank, and a tie at the
-- cut is cut there.
create or replace function public.leaderboard_top(tz_offset_minutes integer)
returns table (window_kind text, rank integer, user_id text, nickname text, country text, pomodoros integer,
               avg_per_day numeric)
language plpgsql volatile security definer set search_path = '' as $$
#variable_conflict use_column
declare
  c record;
begin
  -- A statement of its own, so that what it computes is seen by the query below.
  select * into c from leaderboard_private.current(tz_offset_minutes);
  return query
  select (array['day', 'week', 'month', 'year', 'all'])[r.ord], r.rank,
         case when r.user_id = (select auth.uid())::text then r.user_id end,
         leaderboard_private.face_nickname(p), leaderboard_private.face_country(p), r.pomodoros,
         round(r.pomodoros::numeric / r.days, 2)
  from leaderboard_private.ranked r
  left join public.user_profiles p on p.user_id = r.user_id
  where r.generation = c.gen and r.tz = c.tz and r.pos <= 100
  order by r.ord, r.pos;
end
$$;

-- One row per window: how many users are on the board, and the caller's rank and pomodoros.
create or replace function public.leaderboard_meta(tz_offset_minutes integer)
returns table (window_kind text, total_users integer, my_rank integer, my_pomodoros integer, my_user_id text)
language plpgsql volatile security definer set search_path = '' as $$
#variable_conflict use_column
declare
  c record;
begin
  -- A statement of its own, so that what it computes is seen by the query below.
  select * into c from leaderboard_private.current(tz_offset_minutes);
  return query
  select (array['day', 'week', 'month', 'year', 'all'])[k.ord],
         (select count(*)::integer from leaderboard_private.ranked r
          where r.generation = c.gen and r.tz = c.tz and r.ord = k.ord),
         me.rank, coalesce(me.pomodoros, 0), (select auth.uid())::text
  from pg_catalog.generate_series(1, 5) as k(ord)
  left join leaderboard_private.ranked me
    on me.generation = c.gen and me.tz = c.tz and me.ord = k.ord and me.user_id = (select auth.uid())::text
  order by k.ord;
end
$$;

-- How many users reached each pomodoro count, per window (every user with at least one).
create or replace function public.pomodoro_distribution(tz_offset_minutes integer)
returns table (window_kind text, pomodoros integer, user_count integer)
language plpgsql volatile security definer set search_path = '' as $$
#variable_conflict use_column
declare
  c record;
begin
  -- A statement of its own, so that what it computes is seen by the query below.
  select * into c from leaderboard_private.current(tz_offset_minutes);
  return query
  select (array['day', 'week', 'month', 'year', 'all'])[r.ord], r.pomodoros, count(*)::integer
  from leaderboard_private.ranked r
  where r.generation = c.gen and r.tz = c.tz
  group by r.ord, r.pomodoros
  order by r.ord, r.pomodoros;
end
$$;

-- The three countries with the most pomodoros per head, per window, among users who show their
-- country.
create or replace function public.top_countries(tz_offset_minutes integer)
returns table (window_kind text, country text, user_count integer, total_pomodoros integer, avg_pomodoros numeric)
language plpgsql volatile security definer set search_path = '' as $$
#variable_conflict use_column
declare
  c record;
begin
  -- A statement of its own, so that what it computes is seen by the query below.
  select * into c from leaderboard_private.current(tz_offset_minutes);
  return query
  select (array['day', 'week', 'month', 'year', 'all'])[x.ord], x.country, x.user_count, x.total_pomodoros,
         x.avg_pomodoros
  from (select g.*, pg_catalog.row_number() over (partition by g.ord
                                                    order by g.avg_pomodoros desc, g.total_pomodoros desc, g.country)
                      as n
        from (select r.ord, leaderboard_private.face_country(p) as country, count(*)::integer as user_count,
                     sum(r.pomodoros)::integer as total_pomodoros,
                     round(sum(r.pomodoros)::numeric / count(*), 2) as avg_pomodoros
              from leaderboard_private.ranked r
              join public.user_profiles p on p.user_id = r.user_id
              where r.generation = c.gen and r.tz = c.tz and leaderboard_private.face_country(p) is not null
              group by 1, 2) g) x
  where x.n <= 3
  order by x.ord, x.n;
end
$$;

revoke execute on function public.leaderboard_top(integer), public.leaderboard_meta(integer),
  public.pomodoro_distribution(integer), public.top_countries(integer) from public, anon;
grant execute on function public.leaderboard_top(integer), public.leaderboard_meta(integer),
  public.pomodoro_distribution(integer), public.top_countries(integer) to authenticated;

-- ---------------------------------------------------------------------------------------------
-- Triggers, made last in this transaction, and the leaderboard built from every user's sessions.
-- ---------------------------------------------------------------------------------------------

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
create trigger sync_session_receipt before insert or update on public.pomodoro_sessions
  for each row execute function public.sync_session_receipt();
create trigger leaderboard_mark_insert_delete after insert or delete on public.pomodoro_sessions
  for each row execute function leaderboard_private.mark();
create trigger leaderboard_mark_update after update on public.pomodoro_sessions
  for each row when (old.* is distinct from new.*) execute function leaderboard_private.mark();
create trigger profile_write before insert or update on public.user_profiles
  for each row execute function public.profile_write();

insert into leaderboard_private.dirty (user_id) select distinct user_id from public.pomodoro_sessions;
select leaderboard_private.refresh(true);

commit;
