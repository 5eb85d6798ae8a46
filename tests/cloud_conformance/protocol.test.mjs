// The wire protocol below supabase-js, as Quillmere's own client speaks it: Phoenix frames of both
// serializers on the realtime socket, token updates and expiry on a channel, row filters, the test
// sign-in page, and a schema that survives being run twice.

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';
import vm from 'node:vm';
import WebSocket from 'ws';
import { startServer, until } from './server.mjs';

let server;
let ann;
let bob;

before(async () => {
  server = await startServer(['--apply-schema-twice']);
  await server.createUser('ann@example.com');
  await server.createUser('bob@example.com');
  ann = await server.mintSession('ann@example.com');
  bob = await server.mintSession('bob@example.com');
});

after(async () => { await server?.stop(); });

// One realtime socket speaking serializer `vsn`; frames are normalised to objects.
async function socket(vsn = '1.0.0', apikey = server.anon_key) {
  const ws = new WebSocket(`${server.url.replace('http', 'ws')}/realtime/v1/websocket?apikey=${apikey}&vsn=${vsn}`);
  const frames = [];
  ws.on('message', (data) => {
    const m = JSON.parse(data.toString());
    frames.push(Array.isArray(m) ? { join_ref: m[0], ref: m[1], topic: m[2], event: m[3], payload: m[4] } : m);
  });
  await new Promise((resolve, reject) => { ws.once('open', resolve); ws.once('error', reject); });
  let ref = 0;
  return {
    frames,
    push(topic, event, payload, joinRef = null) {
      ref += 1;
      const r = String(ref);
      ws.send(JSON.stringify(vsn.startsWith('2') ? [joinRef, r, topic, event, payload]
                                                 : { topic, event, payload, ref: r, join_ref: joinRef }));
      return r;
    },
    async reply(r) {
      await until(() => frames.some((f) => f.event === 'phx_reply' && f.ref === r), `reply ${r}`);
      return frames.find((f) => f.event === 'phx_reply' && f.ref === r).payload;
    },
    close() { ws.close(); },
  };
}

function join(s, topic, token, changes) {
  const config = { broadcast: { ack: false, self: false }, presence: { key: '' }, postgres_changes: changes, private: false };
  const r = s.push(topic, 'phx_join', token ? { config, access_token: token } : { config }, null);
  return { ref: r, reply: s.reply(r) };
}

async function insertTask(session, title) {
  const res = await fetch(`${server.url}/rest/v1/tasks`, {
    method: 'POST',
    headers: { apikey: server.anon_key, Authorization: `Bearer ${session.access_token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ id: randomUUID(), user_id: session.user.id, title, completed_pomodoros: 0,
      is_completed: false, is_pinned: false, sort_order: 0, created_at: new Date().toISOString(),
      updated_at: new Date().toISOString() }),
  });
  assert.equal(res.status, 201);
}

describe('realtime frames', () => {
  for (const vsn of ['1.0.0', '2.0.0']) {
    test(`serializer ${vsn}: join reply ids, heartbeat, change delivery, leave`, async () => {
      const s = await socket(vsn);
      const binding = { event: 'INSERT', schema: 'public', table: 'tasks', filter: `user_id=eq.${ann.user.id}` };
      const joined = join(s, 'realtime:sync', ann.access_token, [binding, { event: '*', schema: 'public', table: 'session_attributions' }]);
      const reply = await joined.reply;
      assert.equal(reply.status, 'ok');
      const ids = reply.response.postgres_changes;
      assert.deepEqual(ids.map(({ id, ...rest }) => rest),
        [binding, { event: '*', schema: 'public', table: 'session_attributions' }]);
      assert.ok(ids.every((b) => Number.isInteger(b.id)));
      await until(() => s.frames.some((f) => f.event === 'system' && f.payload.status === 'ok'), 'the subscribed notice');

      assert.equal((await s.reply(s.push('phoenix', 'heartbeat', {}))).status, 'ok');

      await insertTask(bob, 'not for ann');
      await insertTask(ann, 'for ann');
      await until(() => s.frames.some((f) => f.event === 'postgres_changes'), 'a change');
      const changes = s.frames.filter((f) => f.event === 'postgres_changes');
      assert.equal(changes.length, 1);
      const { ids: hit, data } = changes[0].payload;
      assert.deepEqual(hit, [ids[0].id]);
      assert.equal(data.type, 'INSERT');
      assert.equal(data.record.title, 'for ann');
      assert.equal(data.errors, null);
      assert.match(data.commit_timestamp, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
      assert.ok(data.columns.some((c) => c.name === 'updated_at' && c.type === 'timestamptz'));

      const leave = s.push('realtime:sync', 'phx_leave', {}, joined.ref);
      assert.equal((await s.reply(leave)).status, 'ok');
      await until(() => s.frames.some((f) => f.event === 'phx_close'), 'the close');
      assert.equal((await s.reply(s.push('realtime:sync', 'access_token', { access_token: ann.access_token }))).response.reason,
        'unmatched topic');
      s.close();
    });
  }

  test('a join with an expired token is refused with the reason', async () => {
    const stale = await server.mintSession('ann@example.com', 1);
    await until(() => Date.now() / 1000 > stale.expires_at, 'the token to expire', 3000);
    const s = await socket();
    const reply = await join(s, 'realtime:late', stale.access_token, [{ event: '*', schema: 'public', table: 'tasks' }]).reply;
    assert.equal(reply.status, 'error');
    assert.match(reply.response.reason, /^InvalidJWTToken: Token has expired \d+ seconds ago$/);
    s.close();
  });

  test('a new access token keeps the channel past the old expiry; a bad one closes it', async () => {
    const short = await server.mintSession('ann@example.com', 2);
    const s = await socket();
    const joined = join(s, 'realtime:renew', short.access_token, [{ event: '*', schema: 'public', table: 'tasks' }]);
    assert.equal((await joined.reply).status, 'ok');
    const fresh = await server.mintSession('ann@example.com', 60);
    s.push('realtime:renew', 'access_token', { access_token: fresh.access_token }, joined.ref);
    await until(() => Date.now() / 1000 > short.expires_at + 0.5, 'the old token to expire', 4000);
    assert.ok(!s.frames.some((f) => f.event === 'phx_close'));
    await insertTask(ann, 'after renewal');
    await until(() => s.frames.some((f) => f.event === 'postgres_changes'), 'a change under the new token');

    s.push('realtime:renew', 'access_token', { access_token: 'not.a.jwt' }, joined.ref);
    await until(() => s.frames.some((f) => f.event === 'phx_close'), 'the close');
    const system = s.frames.find((f) => f.event === 'system' && f.payload.extension === 'system');
    assert.equal(system.payload.status, 'error');
    assert.equal(system.payload.message, 'The token provided is not a valid JWT');
    s.close();
  });

  test('a table outside the publication is reported, and the socket needs the project key', async () => {
    const s = await socket();
    const reply = await join(s, 'realtime:x', ann.access_token, [{ event: '*', schema: 'public', table: 'user_profiles' }]).reply;
    assert.equal(reply.status, 'ok');
    await until(() => s.frames.some((f) => f.event === 'system'), 'the notice');
    assert.equal(s.frames.find((f) => f.event === 'system').payload.status, 'error');
    s.close();
    await assert.rejects(socket('1.0.0', 'wrong-key'));
  });
});

describe('REST details', () => {
  async function get(path, headers = {}) {
    const res = await fetch(`${server.url}/rest/v1/${path}`, {
      headers: { apikey: server.anon_key, Authorization: `Bearer ${ann.access_token}`, ...headers } });
    return { status: res.status, body: await res.json().catch(() => null), headers: res.headers };
  }

  test('a literal + in a query value is a space, as PostgREST reads it; %2B is a plus', async () => {
    assert.equal((await get('tasks?select=id&updated_at=gt.2026-01-01T00:00:00%2B00:00')).status, 200);
    const plus = await get('tasks?select=id&updated_at=gt.2026-01-01T00:00:00+00:00');
    assert.equal(plus.status, 400);
    assert.equal(plus.body.code, '22007');
  });

  test('reads are capped silently at the configured row limit', async () => {
    for (const title of ['a', 'b', 'c']) await insertTask(bob, title);
    const read = async (q) => (await fetch(`${server.url}/rest/v1/tasks?select=title&order=title.asc${q}`, {
      headers: { apikey: server.anon_key, Authorization: `Bearer ${bob.access_token}` } })).json();
    await server.test('config', { max_rows: 2 });
    try {
      assert.equal((await read('')).length, 2);
      assert.equal((await read('&limit=5')).length, 2);
      assert.deepEqual((await read('&limit=1&offset=2')).map((r) => r.title), ['c']);
    } finally {
      await server.test('config', { max_rows: 1000 });
    }
  });

  test('a write that cannot answer one object is undone', async () => {
    await insertTask(ann, 'one');
    await insertTask(ann, 'two');
    const res = await fetch(`${server.url}/rest/v1/tasks?user_id=eq.${ann.user.id}`, {
      method: 'PATCH',
      headers: { apikey: server.anon_key, Authorization: `Bearer ${ann.access_token}`, 'Content-Type': 'application/json',
                 Prefer: 'return=representation', Accept: 'application/vnd.pgrst.object+json' },
      body: JSON.stringify({ title: 'same for all' }) });
    assert.equal(res.status, 406);
    assert.equal((await res.json()).code, 'PGRST116');
    const titles = (await get(`tasks?select=title&user_id=eq.${ann.user.id}`)).body.map((r) => r.title);
    assert.ok(!titles.includes('same for all'));
  });

  test('unknown body keys and bad JSON are refused without writing', async () => {
    const post = (body) => fetch(`${server.url}/rest/v1/tasks`, {
      method: 'POST', body,
      headers: { apikey: server.anon_key, Authorization: `Bearer ${ann.access_token}`, 'Content-Type': 'application/json' } });
    const unknown = await post(JSON.stringify({ id: 'x1', user_id: ann.user.id, title: 't', colour: 'red' }));
    assert.equal(unknown.status, 400);
    assert.equal((await unknown.json()).code, 'PGRST204');
    const broken = await post('{"id": ');
    assert.equal(broken.status, 400);
    assert.equal((await broken.json()).code, 'PGRST102');
    assert.deepEqual((await get('tasks?id=eq.x1')).body, []);
  });
});

describe('test routes', () => {
  test('the sign-in page redirects to the callback link with a fresh session', async () => {
    const res = await fetch(`${server.url}/__test/auth.html?email=ann%40example.com&apikey=${server.service_key}`,
      { redirect: 'manual' });
    assert.equal(res.status, 302);
    const location = res.headers.get('location');
    assert.ok(location.startsWith('quillmere://login-callback#'), location);
    const link = new URL(location);
    const fragment = new URLSearchParams(link.hash.slice(1));
    assert.deepEqual([...fragment.keys()], ['access_token', 'expires_at', 'expires_in', 'refresh_token', 'token_type', 'type']);
    assert.equal(fragment.get('token_type'), 'bearer');
    const me = await fetch(`${server.url}/auth/v1/user`, {
      headers: { apikey: server.anon_key, Authorization: `Bearer ${fragment.get('access_token')}` } });
    assert.equal((await me.json()).email, 'ann@example.com');

    const page = await fetch(`${server.url}/__test/auth.html?email=%3Cscript%3E`);
    assert.equal(page.status, 200);
    assert.ok(!(await page.text()).includes('<script>"'));
  });

  test('cloud/auth.html, served against this server, signs in by an emailed link', async () => {
    const page = await (await fetch(`${server.url}/__test/cloud-auth.html`)).text();
    assert.ok(page.includes(`const SUPABASE_URL = "${server.url}";`));
    assert.ok(page.includes('const OAUTH_PROVIDERS = [];'));
    // What the page's form does, then what the emailed link does.
    const otp = await fetch(`${server.url}/auth/v1/otp?redirect_to=${encodeURIComponent('quillmere://login-callback')}`, {
      method: 'POST', headers: { apikey: server.anon_key, 'Content-Type': 'application/json;charset=UTF-8' },
      body: JSON.stringify({ email: 'new@example.com', create_user: true }) });
    assert.equal(otp.status, 200);
    const { link } = await (await fetch(`${server.url}/__test/mail?email=new%40example.com`,
      { headers: { apikey: server.service_key } })).json();
    const verified = await fetch(link, { redirect: 'manual' });
    assert.equal(verified.status, 303);
    const target = verified.headers.get('location');
    assert.ok(target.startsWith('quillmere://login-callback#'));
    const fragment = new URLSearchParams(target.split('#')[1]);
    assert.equal(fragment.get('type'), 'magiclink');
    const me = await fetch(`${server.url}/auth/v1/user`, {
      headers: { apikey: server.anon_key, Authorization: `Bearer ${fragment.get('access_token')}` } });
    assert.equal((await me.json()).email, 'new@example.com');
    // The link works once.
    const again = new URLSearchParams((await fetch(link, { redirect: 'manual' })).headers.get('location').split('#')[1]);
    assert.equal(again.get('error_code'), 'otp_expired');
  });

  test('arranging routes need the service key', async () => {
    for (const key of [server.anon_key, undefined]) {
      const res = await fetch(`${server.url}/__test/reset`, { method: 'POST', headers: key ? { apikey: key } : {} });
      assert.ok([401, 403].includes(res.status));
    }
  });
});

describe('cloud/auth.html', () => {
  test('its scripts compile, it loads nothing from elsewhere, and it ends at the callback link', () => {
    const page = readFileSync(new URL('../../cloud/auth.html', import.meta.url), 'utf8');
    const scripts = [...page.matchAll(/<script([^>]*)>([\s\S]*?)<\/script>/g)];
    assert.equal(scripts.length, 2);
    for (const [, attrs, code] of scripts) {
      assert.ok(!/src\s*=/.test(attrs), 'no external script');
      assert.doesNotThrow(() => new vm.Script(code));
    }
    assert.ok(!/<link[^>]+href=|@import|<img[^>]+src=/.test(page), 'no external resource');
    // Tokens are forwarded only with the state of the "Log in" that opened the page.
    assert.match(page, /withState\('quillmere:\/\/login-callback'\) \+ '#'/);
    assert.match(page, /\/otp\?redirect_to=/);
    assert.match(page, /\/authorize\?provider=/);
  });
});
