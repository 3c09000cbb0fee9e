// The stand-in coordinator proven by the engines' own Node.js clients: npm
// trino-client and presto-client submit, follow every page, carry the session
// the coordinator announces, and cancel, against the coordinator that
// tests/peers/trino.sh started (VELMORINE_TRINO_URL), or one of their own.
'use strict';
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const path = require('node:path');
const { after, before, describe, test } = require('node:test');
const { Trino } = require('trino-client');
const PrestoClient = require('presto-client').Client;

let server = process.env.VELMORINE_TRINO_URL;
let child;

before(async () => {
  if (server) return;
  child = spawn('node', [path.join(__dirname, 'coordinator.js')], { stdio: ['ignore', 'pipe', 'inherit'] });
  const port = await new Promise((resolve, reject) => {
    child.stdout.once('data', (c) => resolve(Number(/listening (\d+)/.exec(String(c))[1])));
    child.once('exit', () => reject(new Error('the coordinator ended')));
  });
  server = `http://127.0.0.1:${port}`;
});
after(() => child && child.kill());

async function queries() {
  const res = await fetch(`${server}/__queries`);
  return res.json();
}
// The last query with this text from one of these tests' users (other tests
// may use the coordinator at the same time).
const lastQuery = async (sql) => (await queries())
  .filter((q) => q.sql === sql && /^npm-/.test(q.headers['x-trino-user'] || q.headers['x-presto-user'] || '')).at(-1);

// Every page of a trino-client query: its columns and all its rows.
async function trinoAll(trino, sql) {
  const iter = await trino.query(sql);
  let columns;
  const data = [];
  let error;
  for await (const page of iter) {
    columns = columns || page.columns;
    if (page.data) data.push(...page.data);
    if (page.error) error = page.error;
  }
  return { columns, data, error };
}

describe('trino-client', () => {
  test('reads every page of a table, NULLs included', async () => {
    const trino = Trino.create({ server, catalog: 'memory', schema: 'default', source: 'velmorine-test',
      auth: { type: 'basic', username: 'npm-alice' } });
    const people = await trinoAll(trino, 'SELECT * FROM people');
    assert.deepEqual(people.columns.map((c) => `${c.name} ${c.type}`), ['id integer', 'name varchar']);
    assert.deepEqual(people.data, [[1, 'ada'], [2, null], [null, 'cy']]);
    const numbers = await trinoAll(trino, 'SELECT * FROM memory.default.numbers');
    assert.equal(numbers.data.length, 250);
    assert.deepEqual(numbers.data.at(-1), [250]);
    const q = await lastQuery('SELECT * FROM memory.default.numbers');
    assert.equal(q.state, 'FINISHED');
    // the submission, two QUEUED pages, the RUNNING one and three of rows
    assert.equal(q.requests, 1 + 2 + 1 + 3);
    assert.equal(q.headers['x-trino-user'], 'npm-alice');
    assert.equal(q.headers['x-trino-source'], 'velmorine-test');
  });

  test('carries the catalog, schema and session the coordinator sets', async () => {
    const trino = Trino.create({ server, auth: { type: 'basic', username: 'npm-bob' } });
    const missing = await trinoAll(trino, 'SELECT * FROM people');
    assert.equal(missing.error.errorName, 'MISSING_CATALOG_NAME');
    await trinoAll(trino, 'USE memory.default');
    assert.deepEqual((await trinoAll(trino, 'SELECT current_schema')).data, [['default']]);
    assert.equal((await trinoAll(trino, 'SELECT * FROM people')).data.length, 3);
    await trinoAll(trino, "SET SESSION query_max_run_time = '1h'");
    assert.deepEqual((await trinoAll(trino, 'SHOW SESSION')).data, [['query_max_run_time', '1h']]);
  });

  test('reports an engine error and cancels a query that stays queued', async () => {
    const trino = Trino.create({ server, catalog: 'memory', schema: 'default', extraHeaders: { 'X-Trino-User': 'npm-dave' } });
    const bad = await trinoAll(trino, 'SELECT * FROM nowhere');
    assert.equal(bad.error.errorName, 'TABLE_NOT_FOUND');
    assert.equal(bad.error.errorType, 'USER_ERROR');
    // The client follows QUEUED pages until one brings rows or the end, so the
    // cancel comes from beside it, by the query's id.
    const iter = await trino.query('SELECT * FROM stuck');
    const rest = iter.next();
    let stuck;
    while (!(stuck = await lastQuery('SELECT * FROM stuck')) || stuck.requests < 3) await new Promise((r) => setTimeout(r, 5));
    assert.equal(stuck.state, 'QUEUED');
    await trino.cancel(stuck.id);
    assert.equal((await rest).value.error.errorName, 'USER_CANCELED');
    const q = await lastQuery('SELECT * FROM stuck');
    assert.equal(q.state, 'CANCELED');
    assert.equal(q.deletes, 1);
  });
});

describe('presto-client', () => {
  const client = () => {
    const u = new URL(server);
    return new PrestoClient({ host: u.hostname, port: Number(u.port), user: 'npm-carol', catalog: 'memory', schema: 'default',
      checkInterval: 5 });
  };
  const execute = (c, query, extra = {}) => new Promise((resolve) => {
    const data = [];
    let columns;
    c.execute({ query, columns: (e, cols) => { columns = cols; }, data: (e, d) => data.push(...d),
      success: (e, stats) => resolve({ columns, data, stats }), error: (error) => resolve({ error }), ...extra });
  });

  test('reads every page with the Presto headers and the version statement', async () => {
    const c = client();
    const version = await execute(c, "SELECT concat('Presto version: ', node_version) FROM system.runtime.nodes LIMIT 1");
    assert.deepEqual(version.data, [['Presto version: 0.289']]);
    const numbers = await execute(c, 'SELECT * FROM numbers');
    assert.equal(numbers.data.length, 250);
    assert.equal(numbers.stats.state, 'FINISHED');
    const q = await lastQuery('SELECT * FROM numbers');
    assert.equal(q.headers['x-presto-user'], 'npm-carol');
    assert.equal(q.headers['x-presto-catalog'], 'memory');
    const blobs = await execute(c, 'SELECT * FROM blobs');
    assert.deepEqual(blobs.columns.map((x) => x.type), ['varbinary']);
    assert.deepEqual(blobs.data, [['AAE='], [null], ['']]);
  });

  test('an engine error, and a cancel by DELETE on the next page', async () => {
    const c = client();
    const bad = await execute(c, 'SELECT * FROM nowhere');
    assert.equal(bad.error.errorName, 'TABLE_NOT_FOUND');
    let polls = 0;
    const cancelled = await execute(c, 'SELECT * FROM stuck', { cancel: () => ++polls > 2 });
    assert.equal(cancelled.error.message, 'query fetch canceled by operation');
    const q = await lastQuery('SELECT * FROM stuck');
    assert.equal(q.state, 'CANCELED');
  });
});
