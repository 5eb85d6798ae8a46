// supabase-js 2 through every operation Quillmere uses, against the local test server with the
// project's own cloud/schema.sql: sessions from tokens, refresh with rotation, selects, upserts,
// a remote call, realtime under row-level security, sign-out; and row-level security seen through
// plain REST requests.

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { createClient } from '@supabase/supabase-js';
import WebSocket from 'ws';
import { startServer, until } from './server.mjs';

let server;
const clients = [];

function client() {
  const c = createClient(server.url, server.anon_key, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    realtime: { transport: WebSocket, params: { vsn: '1.0.0' } },
  });
  clients.push(c);
  return c;
}

async function signedIn(email) {
  const tokens = await server.mintSession(email);
  const c = client();
  const { data, error } = await c.auth.setSession({
    access_token: tokens.access_token, refresh_token: tokens.refresh_token });
  assert.equal(error, null);
  return { c, user: data.user, tokens };
}

function taskRow(userId, id, title, updatedAt) {
  return {
    id, user_id: userId, title, notes: null, estimated_pomodoros: 2, completed_pomodoros: 0,
    is_completed: false, completed_at: null, is_pinned: false, sort_order: 1000, parent_id: null,
    deadline: '2026-03-05T00:00:00.000Z', deadline_is_date_only: true, reminder_at: null,
    tags: 'work,home', repeat_type: 'none', repeat_config: '{"days":[1,3]}', repeat_end_date: null,
    repeat_count: null, repeat_template_id: null, repeat_instance_date: null, is_template: false,
    created_at: '2026-01-02T03:04:05.000Z', updated_at: updatedAt, deleted_at: null,
  };
}

async function rest(method, path, token, body, headers = {}) {
  const res = await fetch(`${server.url}/rest/v1/${path}`, {
    method,
    headers: { apikey: server.anon_key, Authorization: `Bearer ${token}`,
               'Content-Type': 'application/json', ...headers },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  return { status: res.status, body: text ? JSON.parse(text) : null };
}

before(async () => {
  server = await startServer();
  for (const email of ['ann@example.com', 'bob@example.com']) await server.createUser(email);
});

after(async () => {
  for (const c of clients) await c.removeAllChannels();
  await server?.stop();
});

describe('auth', () => {
  test('a session taken from tokens names its user', async () => {
    const { c, user } = await signedIn('ann@example.com');
    assert.equal(user.email, 'ann@example.com');
    const { data, error } = await c.auth.getUser();
    assert.equal(error, null);
    assert.equal(data.user.id, user.id);
  });

  test('refresh rotates the token; a used one is refused once the reuse interval has passed', async () => {
    await server.test('config', { refresh_reuse_interval: 0 });
    try {
      const { c, tokens } = await signedIn('ann@example.com');
      const { data, error } = await c.auth.refreshSession();
      assert.equal(error, null);
      assert.notEqual(data.session.refresh_token, tokens.refresh_token);
      assert.ok(data.session.expires_at > 0);

      const again = await client().auth.refreshSession({ refresh_token: tokens.refresh_token });
      assert.equal(again.data.session, null);
      assert.equal(again.error.status, 400);
      assert.equal(again.error.code, 'refresh_token_already_used');
      // Reuse ends the whole session: its newest token no longer works either.
      const newest = await client().auth.refreshSession({ refresh_token: data.session.refresh_token });
      assert.equal(newest.error.status, 400);
      assert.ok(['refresh_token_not_found', 'session_not_found'].includes(newest.error.code), newest.error.code);
    } finally {
      await server.test('config', { refresh_reuse_interval: 10 });
    }
  });

  test('within the reuse interval a used token answers the current one again', async () => {
    const { c, tokens } = await signedIn('ann@example.com');
    const first = await c.auth.refreshSession();
    const second = await client().auth.refreshSession({ refresh_token: tokens.refresh_token });
    assert.equal(second.error, null);
    assert.equal(second.data.session.refresh_token, first.data.session.refresh_token);
  });

  test('an expired access token is refused by Auth and by REST', async () => {
    const tokens = await server.mintSession('ann@example.com', 1);
    await until(() => Date.now() / 1000 >= tokens.expires_at, 'the token to expire', 3000);
    const res = await fetch(`${server.url}/auth/v1/user`, {
      headers: { apikey: server.anon_key, Authorization: `Bearer ${tokens.access_token}`,
                 'X-Supabase-Api-Version': '2024-01-01' } });
    assert.equal(res.status, 403);
    const body = await res.json();
    assert.equal(body.code, 'bad_jwt');
    assert.match(body.message, /expired/);
    const r = await rest('GET', 'tasks?select=id', tokens.access_token);
    assert.equal(r.status, 401);
    assert.equal(r.body.code, 'PGRST303');
  });

  test('local sign-out ends only that session', async () => {
    const one = await signedIn('bob@example.com');
    const two = await signedIn('bob@example.com');
    const { error } = await one.c.auth.signOut({ scope: 'local' });
    assert.equal(error, null);
    assert.equal((await one.c.auth.getSession()).data.session, null);
    const gone = await client().auth.refreshSession({ refresh_token: one.tokens.refresh_token });
    assert.equal(gone.error.status, 400);
    const kept = await two.c.auth.getUser();
    assert.equal(kept.error, null);
    assert.equal(kept.data.user.email, 'bob@example.com');
  });

  test('requests without the project key are stopped at the gateway', async () => {
    const res = await fetch(`${server.url}/rest/v1/tasks`);
    assert.equal(res.status, 401);
    assert.equal((await res.json()).message, 'No API key found in request');
    const wrong = await fetch(`${server.url}/auth/v1/user`, { headers: { apikey: 'nope' } });
    assert.equal(wrong.status, 401);
    assert.equal((await wrong.json()).message, 'Invalid API key');
  });
});

describe('tables', () => {
  test('upsert returns the stored row, and a second upsert merges into it', async () => {
    const { c, user } = await signedIn('ann@example.com');
    const id = randomUUID();
    const first = await c.from('tasks').upsert(taskRow(user.id, id, 'Plan trip', '2026-01-02T03:04:05.123Z'),
      { onConflict: 'id' }).select().single();
    assert.equal(first.error, null);
    assert.equal(first.data.title, 'Plan trip');
    assert.equal(first.data.user_id, user.id);
    assert.equal(first.data.updated_at, '2026-01-02T03:04:05.123+00:00');
    assert.equal(first.data.deadline_is_date_only, true);
    assert.equal(first.data.repeat_config, '{"days":[1,3]}');

    const second = await c.from('tasks').upsert(taskRow(user.id, id, 'Plan the trip', '2026-01-02T03:04:06.000001Z'))
      .select().single();
    assert.equal(second.error, null);
    assert.equal(second.data.title, 'Plan the trip');
    assert.equal(second.data.updated_at, '2026-01-02T03:04:06.000001+00:00');
    const stored = await c.from('tasks').select('id,title').eq('id', id);
    assert.deepEqual(stored.data, [{ id, title: 'Plan the trip' }]);
  });

  test('select with eq, gt, order descending with nulls last, limit and maybeSingle', async () => {
    const { c, user } = await signedIn('ann@example.com');
    await server.test('reset', {}, 204);
    const stamps = ['2026-02-01T00:00:00Z', '2026-02-02T00:00:00Z', '2026-02-03T00:00:00+00:00'];
    for (const [i, at] of stamps.entries()) {
      const { error } = await c.from('tasks').upsert(taskRow(user.id, `t${i}`, `Task ${i}`, at)).select().single();
      assert.equal(error, null);
    }
    const { data, error } = await c.from('tasks').select('*').eq('user_id', user.id)
      .gt('updated_at', '2026-02-01T00:00:00+00:00').order('updated_at', { ascending: false, nullsFirst: false });
    assert.equal(error, null);
    assert.deepEqual(data.map((r) => r.id), ['t2', 't1']);

    const limited = await c.from('tasks').select('id').eq('user_id', user.id).limit(1)
      .order('updated_at', { ascending: true });
    assert.deepEqual(limited.data, [{ id: 't0' }]);

    const one = await c.from('tasks').select('id,title').eq('id', 't1').maybeSingle();
    assert.deepEqual(one.data, { id: 't1', title: 'Task 1' });
    const none = await c.from('tasks').select('id').eq('id', 'missing').maybeSingle();
    assert.equal(none.error, null);
    assert.equal(none.data, null);
    const many = await c.from('tasks').select('id').eq('user_id', user.id).maybeSingle();
    assert.equal(many.error.code, 'PGRST116');
    const single = await c.from('tasks').select('id').eq('id', 'missing').single();
    assert.equal(single.error.code, 'PGRST116');
    assert.equal(single.status, 406);
  });

  test('sessions, running ones included, and attributions upsert on their keys', async () => {
    const { c, user } = await signedIn('ann@example.com');
    const sessionId = randomUUID();
    const session = {
      id: sessionId, user_id: user.id, task_id: 't1', note: null, type: 'work',
      started_at: '2026-02-03T08:00:00.000Z', ended_at: null, duration_minutes: 25, status: 'running',
      created_at: '2026-02-03T08:00:00.000Z', updated_at: '2026-02-03T08:00:00.000Z', deleted_at: null,
    };
    const running = await c.from('pomodoro_sessions').upsert(session).select().single();
    assert.equal(running.error, null);
    assert.equal(running.data.status, 'running');
    const done = await c.from('pomodoro_sessions')
      .upsert({ ...session, status: 'completed', ended_at: '2026-02-03T08:25:00.000Z',
                updated_at: '2026-02-03T08:25:00.000Z' }).select().single();
    assert.equal(done.data.status, 'completed');
    const bad = await c.from('pomodoro_sessions').upsert({ ...session, status: 'paused' }).select().single();
    assert.equal(bad.error.code, '23514');

    const attribution = { session_id: sessionId, task_id: 't1', user_id: user.id,
      created_at: '2026-02-03T08:25:00.000Z', updated_at: '2026-02-03T08:25:00.000Z', deleted_at: null };
    // A removal is a newer write carrying deleted_at; one not newer than the stored row loses, and
    // the answer is the stored row.
    for (const [deletedAt, updatedAt, stored] of [
      [null, '2026-02-03T08:25:00.000Z', null],
      ['2026-02-03T09:00:00.000Z', '2026-02-03T09:00:00.000Z', '2026-02-03T09:00:00+00:00'],
      [null, '2026-02-03T09:00:00.000Z', '2026-02-03T09:00:00+00:00'],
    ]) {
      const { data, error } = await c.from('session_attributions')
        .upsert({ ...attribution, deleted_at: deletedAt, updated_at: updatedAt }, { onConflict: 'session_id,task_id' })
        .select().single();
      assert.equal(error, null);
      assert.equal(data.deleted_at, stored);
      assert.equal(typeof data.change_seq, 'number');
    }
  });

  test('rpc with named arguments answers rows of the caller', async () => {
    const { c, user } = await signedIn('bob@example.com');
    const { data, error } = await c.rpc('test_whoami', { greeting: 'hi' });
    assert.equal(error, null);
    assert.deepEqual(data, [{ user_id: user.id, email: 'bob@example.com', greeting: 'hi', task_count: 0 }]);
    const missing = await c.rpc('no_such_function', {});
    assert.equal(missing.error.code, 'PGRST202');
  });

  test('the leaderboard answers its rows to a signed-in user and refuses the anonymous key', async () => {
    await server.test('reset', {}, 204);
    const { c, user } = await signedIn('ann@example.com');
    const ended = new Date(Date.now() - 60_000);
    const started = new Date(ended.getTime() - 50 * 60_000);
    const session = { id: randomUUID(), user_id: user.id, type: 'work', status: 'completed',
      started_at: started.toISOString(), ended_at: ended.toISOString(), duration_minutes: 50 };
    assert.equal((await c.from('pomodoro_sessions').upsert(session)).error, null);
    const { data, error } = await c.rpc('leaderboard_top', { tz_offset_minutes: 0 });
    assert.equal(error, null);
    const all = data.find((row) => row.window_kind === 'all');
    // Near midnight the session may span two days, so the average is 2 or 1.
    assert.ok([1, 2].includes(all.avg_per_day));
    assert.deepEqual({ ...all, avg_per_day: 0 }, { window_kind: 'all', rank: 1, user_id: user.id,
      nickname: '\u2063anon', country: null, pomodoros: 2, avg_per_day: 0 });
    const anon = await client().rpc('leaderboard_top', { tz_offset_minutes: 0 });
    assert.equal(anon.error.code, '42501');
  });
});

describe('row-level security through REST', () => {
  test("another user can neither read, overwrite nor delete a user's rows", async () => {
    const ann = await server.mintSession('ann@example.com');
    const bob = await server.mintSession('bob@example.com');
    const id = randomUUID();
    const row = taskRow(ann.user.id, id, 'Ann only', '2026-03-01T00:00:00Z');
    const prefer = { Prefer: 'resolution=merge-duplicates,return=representation' };
    assert.equal((await rest('POST', 'tasks?on_conflict=id', ann.access_token, row, prefer)).status, 201);

    assert.deepEqual((await rest('GET', `tasks?id=eq.${id}`, bob.access_token)).body, []);
    // Overwriting as Bob, whether keeping Ann's id as owner or claiming the row.
    for (const owner of [ann.user.id, bob.user.id]) {
      const r = await rest('POST', 'tasks?on_conflict=id', bob.access_token, { ...row, user_id: owner, title: 'Bob was here' }, prefer);
      assert.equal(r.status, 403);
      assert.equal(r.body.code, '42501');
    }
    assert.deepEqual((await rest('PATCH', `tasks?id=eq.${id}`, bob.access_token, { title: 'Bob' },
      { Prefer: 'return=representation' })).body, []);
    assert.equal((await rest('DELETE', `tasks?id=eq.${id}`, bob.access_token)).status, 204);

    const still = await rest('GET', `tasks?id=eq.${id}&select=title,user_id`, ann.access_token);
    assert.deepEqual(still.body, [{ title: 'Ann only', user_id: ann.user.id }]);
    // The signed-out role sees nothing at all.
    assert.equal((await rest('GET', 'tasks', server.anon_key)).status, 401);
  });

  test('a nickname taken by another user answers 409 with 23505, whatever its letter case', async () => {
    const ann = await server.mintSession('ann@example.com');
    const bob = await server.mintSession('bob@example.com');
    const profile = (s, nickname) => ({ user_id: s.user.id, nickname, country: 'CN', anonymous_in_leaderboard: false,
      nickname_updated_at: '2026-03-01T00:00:00Z', updated_at: '2026-03-01T00:00:00Z' });
    const prefer = { Prefer: 'resolution=merge-duplicates,return=representation' };
    assert.equal((await rest('POST', 'user_profiles', ann.access_token, profile(ann, 'Potato'), prefer)).status, 201);
    for (const nickname of ['Potato', 'potato']) {
      const r = await rest('POST', 'user_profiles', bob.access_token, profile(bob, nickname), prefer);
      assert.equal(r.status, 409);
      assert.equal(r.body.code, '23505');
    }
    // Ann saving her own nickname again is no conflict.
    assert.equal((await rest('POST', 'user_profiles', ann.access_token, profile(ann, 'Potato'), prefer)).status, 201);
  });

  test('identifiers from the request are checked, never pasted', async () => {
    const ann = await server.mintSession('ann@example.com');
    const cases = [
      ['GET', 'tasks?select=id;drop table tasks', 400, '42703'],
      ['GET', 'tasks?order=id;drop table tasks', 400, '42703'],
      ['GET', 'tasks?"id"=eq.1', 400, '42703'],
      ['GET', 'pg_authid', 404, 'PGRST205'],
      ['GET', 'tasks?id=eq.1%27%3B%20drop%20table%20tasks%3B--', 200, undefined],
    ];
    for (const [method, path, status, code] of cases) {
      const r = await rest(method, path, ann.access_token);
      assert.equal(r.status, status, path);
      if (code) assert.equal(r.body.code, code, path);
    }
    assert.equal((await rest('GET', 'tasks?select=id&limit=1', ann.access_token)).status, 200);
  });
});

describe('realtime', () => {
  test("a channel receives its user's inserts and never another user's", async () => {
    const ann = await signedIn('ann@example.com');
    const bob = await signedIn('bob@example.com');
    const events = [];
    const status = [];
    const channel = ann.c.channel(`sync:${ann.user.id}`)
      .on('postgres_changes', { event: '*', schema: 'public', table: 'tasks' }, (p) => events.push(p))
      .on('postgres_changes', { event: '*', schema: 'public', table: 'pomodoro_sessions' }, (p) => events.push(p))
      .subscribe((s) => status.push(s));
    await until(() => status.includes('SUBSCRIBED'), 'the channel to subscribe');

    const bobs = await bob.c.from('tasks').upsert(taskRow(bob.user.id, randomUUID(), 'Bob secret', '2026-04-01T00:00:00Z'))
      .select().single();
    assert.equal(bobs.error, null);
    const annId = randomUUID();
    const anns = await ann.c.from('tasks').upsert(taskRow(ann.user.id, annId, 'Ann visible', '2026-04-01T00:00:01Z'))
      .select().single();
    assert.equal(anns.error, null);

    await until(() => events.length > 0, 'the insert to arrive');
    assert.equal(events.length, 1);
    assert.equal(events[0].eventType, 'INSERT');
    assert.equal(events[0].table, 'tasks');
    assert.equal(events[0].new.id, annId);
    assert.equal(events[0].new.title, 'Ann visible');
    assert.equal(events[0].new.is_completed, false);

    await ann.c.from('tasks').upsert({ ...taskRow(ann.user.id, annId, 'Ann edited', '2026-04-01T00:00:02Z') });
    await until(() => events.length > 1, 'the update to arrive');
    assert.equal(events[1].eventType, 'UPDATE');
    assert.equal(events[1].new.title, 'Ann edited');
    assert.deepEqual(events[1].old, { id: annId });
    assert.ok(!events.some((e) => e.new?.title === 'Bob secret'));
    await ann.c.removeChannel(channel);
  });

  test('a channel whose token expires is closed by the server', async () => {
    const tokens = await server.mintSession('ann@example.com', 2);
    const c = client();
    await c.auth.setSession({ access_token: tokens.access_token, refresh_token: tokens.refresh_token });
    const status = [];
    c.channel('sync:expiring').on('postgres_changes', { event: '*', schema: 'public', table: 'tasks' }, () => {})
      .subscribe((s) => status.push(s));
    await until(() => status.includes('SUBSCRIBED'), 'the channel to subscribe');
    await until(() => status.some((s) => s === 'CHANNEL_ERROR' || s === 'CLOSED'), 'the channel to close', 6000);
  });
});
