// Cloudflare's own API library (npm cloudflare) against our stand-in for the
// Cloudflare API (CloudflareApi in tools/velmorine-ipc/tests/sql_service_fakes.py):
// Workers KV namespaces, keys with metadata and expiration listed by cursor,
// values one at a time and in bulk, and D1's raw query. The library has no
// calls for the Workers Analytics Engine SQL endpoint or R2 SQL.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import Cloudflare from 'cloudflare';
import { start, top } from './support/stand-in.mjs';

const account_id = 'acc-1';
let fake;
let cf;

before(async () => {
  fake = await start('python3', [path.join(top, 'tools', 'velmorine-ipc', 'tests', 'sql_service_fakes.py'),
    'cloudflare', 'Bearer tok', account_id, 'db-1']);
  cf = new Cloudflare({ apiToken: 'tok', baseURL: `${fake.first}/client/v4`, maxRetries: 0 });
});

after(() => fake?.stop());

const kv = () => cf.kv.namespaces;
let ns;

test('namespaces are created and listed page by page', async () => {
  for (const title of ['prod', 'alpha', 'staging']) await kv().create({ account_id, title });
  const titles = [];
  for await (const item of kv().list({ account_id, order: 'title', per_page: 2 })) titles.push(item.title);
  assert.deepEqual(titles, ['alpha', 'prod', 'staging']);
  const page = await kv().list({ account_id, order: 'title', page: 1, per_page: 2 });
  assert.equal(page.result.length, 2);
  assert.equal(page.result_info.total_count, 3);
  ns = page.result.find((n) => n.title === 'prod').id;
  assert.equal((await kv().get(ns, { account_id })).title, 'prod');
  await assert.rejects(kv().create({ account_id, title: 'prod' }), (e) => {
    assert.ok(e instanceof Cloudflare.BadRequestError);
    assert.equal(e.errors[0].code, 10014);
    return true;
  });
});

test('bulk writes carry values, metadata and expirations; bulk reads return them', async () => {
  const expiration = Math.floor(Date.now() / 1000) + 3600;
  const wrote = await kv().bulkUpdate(ns, {
    account_id,
    body: [
      { key: 'user:1', value: 'ann', metadata: { role: 'admin', n: 1 }, expiration },
      { key: 'user:2', value: Buffer.from([0xff, 0x00]).toString('base64'), base64: true },
      { key: 'é/k', value: '{"a":[1,null]}' },
    ],
  });
  assert.equal(wrote.successful_key_count, 3);
  const plain = await kv().bulkGet(ns, { account_id, keys: ['user:1', 'é/k', 'missing'] });
  assert.deepEqual(plain.values, { 'user:1': 'ann', 'é/k': '{"a":[1,null]}', missing: null });
  const typed = await kv().bulkGet(ns, { account_id, keys: ['é/k'], type: 'json' });
  assert.deepEqual(typed.values, { 'é/k': { a: [1, null] } });
  const rich = await kv().bulkGet(ns, { account_id, keys: ['user:1'], withMetadata: true });
  assert.deepEqual(rich.values, { 'user:1': { value: 'ann', metadata: { role: 'admin', n: 1 }, expiration } });
  await assert.rejects(kv().bulkUpdate(ns, { account_id, body: [{ key: 'k', value: 'v', expiration: 5 }] }),
    (e) => e instanceof Cloudflare.BadRequestError && e.errors[0].code === 10033);
});

test('keys are listed by cursor, with their metadata and expiration', async () => {
  await kv().bulkUpdate(ns, { account_id, body: Array.from({ length: 25 }, (_, i) => ({ key: `k${String(i).padStart(2, '0')}`, value: 'x' })) });
  const names = [];
  for await (const key of kv().keys.list(ns, { account_id, prefix: 'k', limit: 10 })) names.push(key.name);
  assert.deepEqual(names, Array.from({ length: 25 }, (_, i) => `k${String(i).padStart(2, '0')}`));
  const first = await kv().keys.list(ns, { account_id, prefix: 'user:' });
  assert.deepEqual(first.result.map((k) => k.name), ['user:1', 'user:2']);
  assert.deepEqual(first.result[0].metadata, { role: 'admin', n: 1 });
  assert.equal(typeof first.result[0].expiration, 'number');
  assert.equal(first.result[1].expiration, undefined);
  assert.equal(first.result_info.cursor, '');
});

test('values one at a time: a multipart upload with metadata, a raw read, metadata, delete', async () => {
  await kv().values.update('note/1', { account_id, namespace_id: ns, value: 'hello', metadata: JSON.stringify({ lang: 'en' }), expiration_ttl: 120 });
  const got = await kv().values.get('note/1', { account_id, namespace_id: ns });
  assert.equal(await got.text(), 'hello');
  assert.deepEqual(await kv().metadata.get('note/1', { account_id, namespace_id: ns }), { lang: 'en' });
  const binary = await kv().values.get('user:2', { account_id, namespace_id: ns });
  assert.deepEqual([...new Uint8Array(await binary.arrayBuffer())], [0xff, 0x00]);
  await kv().values.delete('note/1', { account_id, namespace_id: ns });
  await assert.rejects(kv().values.get('note/1', { account_id, namespace_id: ns }),
    (e) => e instanceof Cloudflare.NotFoundError && e.errors[0].code === 10009);
  const deleted = await kv().bulkDelete(ns, { account_id, body: ['user:1', 'user:2'] });
  assert.equal(deleted.successful_key_count, 2);
  assert.deepEqual((await kv().bulkGet(ns, { account_id, keys: ['user:1'] })).values, { 'user:1': null });
});

test('an unknown namespace and a wrong token are the API\'s errors', async () => {
  await assert.rejects(kv().keys.list('nope', { account_id }), (e) => e instanceof Cloudflare.NotFoundError);
  const stranger = new Cloudflare({ apiToken: 'other', baseURL: `${fake.first}/client/v4`, maxRetries: 0 });
  await assert.rejects(stranger.kv.namespaces.list({ account_id }), (e) => e instanceof Cloudflare.AuthenticationError);
});

test('D1 raw queries: statements as one batch, params bound, rows as arrays, errors whole', async () => {
  const d1 = cf.d1.database;
  const made = await d1.raw('db-1', { account_id, sql: 'CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, score REAL, data BLOB); INSERT INTO t VALUES (1, \'one\', 1.5, x\'00ff\'), (2, NULL, NULL, NULL)' });
  assert.equal(made.result.length, 2);
  assert.equal(made.result[1].meta.changes, 2);
  const page = await d1.raw('db-1', { account_id, sql: 'SELECT * FROM t WHERE id >= ? ORDER BY id', params: ['1'] });
  const [result] = page.result;
  assert.deepEqual(result.results.columns, ['id', 'name', 'score', 'data']);
  assert.deepEqual(result.results.rows, [[1, 'one', 1.5, [0, 255]], [2, null, null, null]]);
  assert.equal(result.success, true);
  const bound = await d1.raw('db-1', { account_id, sql: 'SELECT name FROM t WHERE id = ?', params: ['2'] });
  assert.deepEqual(bound.result[0].results.rows, [[null]]);
  await assert.rejects(d1.raw('db-1', { account_id, sql: 'INSERT INTO t (id) VALUES (3); SELECT * FROM nowhere' }), (e) => {
    assert.ok(e instanceof Cloudflare.BadRequestError);
    assert.equal(e.errors[0].code, 7500);
    assert.match(e.errors[0].message, /no such table: nowhere/);
    return true;
  });
  const count = await d1.raw('db-1', { account_id, sql: 'SELECT count(*) FROM t' });
  assert.deepEqual(count.result[0].results.rows, [[2]]);
});
