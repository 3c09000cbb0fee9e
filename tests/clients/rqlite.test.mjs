// rqlite's own JavaScript client (npm rqlite-js) against our rqlite stand-in
// (Rqlite in tools/velmorine-ipc/tests/sql_service_fakes.py): executes,
// statements with positional and named arguments, queries sent in the URL
// and in a body, transactions that fail whole, the rows each change
// affected, BLOBs, and the server's status. rqlite-js never asks for
// blob_array, which our client always does, so that reply is checked as the
// service documents it: each BLOB a list of its byte values.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { DataApiClient, StatusApiClient } from 'rqlite-js';
import { start, top } from './support/stand-in.mjs';

let fake;
let db;

before(async () => {
  fake = await start('python3', [path.join(top, 'tools', 'velmorine-ipc', 'tests', 'sql_service_fakes.py'), 'rqlite', '']);
  db = new DataApiClient(fake.first);
});

after(() => fake?.stop());

test('executes answer ids and counts', async () => {
  const made = await db.execute('CREATE TABLE foo (id INTEGER PRIMARY KEY, name TEXT, score REAL)');
  assert.equal(made.hasError(), false);
  const inserted = await db.execute(['INSERT INTO foo (name, score) VALUES (\'fiona\', 1.5)', 'INSERT INTO foo (name) VALUES (\'gus\')']);
  assert.equal(inserted.hasError(), false);
  assert.deepEqual([0, 1].map((i) => [inserted.get(i).getLastInsertId(), inserted.get(i).getRowsAffected()]),
    [[1, 1], [2, 1]]);
});

test('statements carry their positional and named arguments', async () => {
  const results = await db.execute([
    ['INSERT INTO foo (name, score) VALUES (?, ?)', 'hal', 2.25],
    ['INSERT INTO foo (name, score) VALUES (:name, :score)', { name: 'ivy', score: null }],
  ]);
  assert.equal(results.hasError(), false);
  const rows = await db.query([['SELECT name, score FROM foo WHERE id >= ? ORDER BY id', 3]]);
  assert.deepEqual(rows.toArray(), [{ name: 'hal', score: 2.25 }, { name: 'ivy', score: null }]);
});

test('a query in the URL reads every column, NULLs as null', async () => {
  const rows = await db.query('SELECT id, name, score FROM foo ORDER BY id', { level: 'none' });
  assert.equal(rows.hasError(), false);
  assert.deepEqual(rows.toArray(), [
    { id: 1, name: 'fiona', score: 1.5 }, { id: 2, name: 'gus', score: null },
    { id: 3, name: 'hal', score: 2.25 }, { id: 4, name: 'ivy', score: null },
  ]);
  assert.equal(rows.get(0).get('name'), 'fiona');
});

test('errors come back in the results; a failing transaction applies nothing', async () => {
  const bad = await db.query('SELECT * FROM nowhere');
  assert.equal(bad.hasError(), true);
  assert.equal(bad.getFirstError().message, 'no such table: nowhere');
  const tx = await db.execute(['INSERT INTO foo (id, name) VALUES (10, \'x\')', 'INSERT INTO foo (id, name) VALUES (1, \'dup\')'],
    { transaction: true });
  assert.equal(tx.hasError(), true);
  assert.match(tx.getFirstError().message, /UNIQUE constraint failed/);
  const count = await db.query('SELECT count(*) AS n FROM foo');
  assert.deepEqual(count.toArray(), [{ n: 4 }]);
});

test('the status endpoint answers', async () => {
  const status = new StatusApiClient(fake.first);
  const { body } = await status.status();
  assert.equal(body.build.version, 'v8.36.0');
});

test('each change answers the rows it affected', async () => {
  await db.execute('CREATE TABLE counted (id INTEGER PRIMARY KEY, n INTEGER)');
  await db.execute(['INSERT INTO counted (n) VALUES (1), (1), (2)']);
  const results = await db.execute(['UPDATE counted SET n = 3 WHERE n = 1', 'UPDATE counted SET n = 4 WHERE n = 9',
    'DELETE FROM counted WHERE n = 2']);
  assert.equal(results.hasError(), false);
  assert.deepEqual([0, 1, 2].map((i) => results.get(i).getRowsAffected()), [2, 0, 1]);
});

const blobs = 'SELECT id, data FROM files ORDER BY id';

test('a BLOB reads as its bytes in base64 unless blob_array is asked for', async () => {
  await db.execute(['CREATE TABLE files (id INTEGER PRIMARY KEY, data BLOB)',
    "INSERT INTO files (data) VALUES (x'00ff41'), (x''), (NULL)"]);
  const rows = await db.query(blobs);
  assert.equal(rows.hasError(), false);
  assert.deepEqual(rows.toArray(), [{ id: 1, data: 'AP9B' }, { id: 2, data: '' }, { id: 3, data: null }]);
});

test('with blob_array each BLOB is the list of its byte values, on /db/query and /db/request', async () => {
  for (const route of ['/db/query?blob_array', '/db/request?blob_array']) {
    const reply = await fetch(`${fake.first}${route}`, {
      method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify([blobs]),
    }).then((r) => r.json());
    assert.deepEqual(reply.results[0].columns, ['id', 'data'], route);
    assert.deepEqual(reply.results[0].values, [[1, [0, 255, 65]], [2, []], [3, null]], route);
  }
});
