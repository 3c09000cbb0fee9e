// Google's own BigQuery library (npm @google-cloud/bigquery) against our
// stand-in for BigQuery's REST interface (BigQuery in
// tools/velmorine-ipc/tests/sql_service_fakes.py): jobs.query with its
// results paged through getQueryResults, a job still running at its first
// answer, query jobs made with jobs.insert, a running job cancelled, DML
// counts, datasets and tables, and the service's errors.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { BigQuery } from '@google-cloud/bigquery';
import { OAuth2Client } from 'google-auth-library';
import { start, top } from './support/stand-in.mjs';

let fake;
let bq;

before(async () => {
  fake = await start('python3', [path.join(top, 'tools', 'velmorine-ipc', 'tests', 'sql_service_fakes.py'),
    'bigquery', 'tok-1', 'proj']);
  // The token our stand-in hands out, without the OAuth exchange (which the
  // library would make with Google's own token endpoint).
  const authClient = new OAuth2Client();
  authClient.setCredentials({ access_token: 'tok-1', expiry_date: Date.now() + 3600_000 });
  bq = new BigQuery({ projectId: 'proj', apiEndpoint: fake.first, authClient });
});

after(() => fake?.stop());

const orders = 'SELECT * FROM sales.orders ORDER BY id';

// One REST call as the service documents it, without the library.
function rest(method, route, body) {
  return fetch(`${fake.first}/bigquery/v2/projects/proj${route}`, {
    method, headers: { authorization: 'Bearer tok-1', 'content-type': 'application/json' },
    body: body && JSON.stringify(body),
  }).then((r) => r.json());
}

test('a query\'s rows come through every page, typed by the schema', async () => {
  const [rows] = await bq.query({ query: orders });
  assert.equal(rows.length, 5);
  const [first, second, empty, , last] = rows;
  assert.equal(first.id, 1);
  assert.equal(first.item, 'pen');
  assert.equal(first.price.toString(), '1.5');
  assert.equal(first.paid, true);
  assert.equal(first.at.value, '2024-01-01T00:00:00.123456000Z');
  assert.equal(first.score, 2.5);
  assert.equal(first.day.value, '2024-01-01');
  assert.deepEqual([...first.data], [0, 255]);
  assert.equal(second.paid, false);
  assert.equal(second.data, null);
  assert.deepEqual(Object.values(empty).slice(1), [null, null, null, null, null, null, null]);
  assert.equal(last.price.toFixed(), '99999999999999999999999999999.999999999');
  assert.equal(last.at.value, '1970-01-01T00:00:00.000001000Z');
});

test('getQueryResults pages by token and maxResults', async () => {
  const [job] = await bq.createQueryJob({ query: orders, location: 'EU' });
  const [page, next, response] = await job.getQueryResults({ autoPaginate: false, maxResults: 2 });
  assert.deepEqual(page.map((r) => r.id), [1, 2]);
  assert.equal(response.totalRows, '5');
  assert.equal(next.pageToken, '2');
  const [rest] = await job.getQueryResults({ pageToken: next.pageToken });
  assert.deepEqual(rest.map((r) => r.id), [3, 4, 5]);
  const [metadata] = await job.getMetadata();
  assert.equal(metadata.status.state, 'DONE');
});

test('without format options a TIMESTAMP is seconds in E notation, as the service answers by default', async () => {
  const reply = await rest('POST', '/queries', { query: orders, formatOptions: null });
  assert.deepEqual(reply.rows.map((r) => r.f[4].v), ['1.704067200123456E9', '1.7041536E9']);
  assert.equal(reply.pageToken, '2');
});

test('a job still running at its first answer is waited for', async () => {
  // jobs.query answers before the job is done: no schema and no rows yet.
  const first = await rest('POST', '/queries', { query: 'SELECT slow()' });
  assert.equal(first.jobComplete, false);
  assert.equal(first.rows, undefined);
  assert.equal(first.schema, undefined);
  const { jobId, location } = first.jobReference;
  const [waited] = await bq.job(jobId, { location }).getQueryResults();
  assert.deepEqual(waited, [{ done: true }]);
  const [rows] = await bq.query('SELECT slow()');
  assert.deepEqual(rows, [{ done: true }]);
});

test('a running job is cancelled: it ends with the "stopped" error, which its results answer', async () => {
  const [job] = await bq.createQueryJob({ query: 'SELECT slow()', location: 'EU' });
  const [running] = await job.getMetadata();
  assert.equal(running.status.state, 'RUNNING');
  const [answer] = await job.cancel();
  assert.equal(answer.kind, 'bigquery#jobCancelResponse');
  assert.equal(answer.job.jobReference.jobId, job.id);
  const [done] = await job.getMetadata();
  assert.equal(done.status.state, 'DONE');
  assert.equal(done.status.errorResult.reason, 'stopped');
  await assert.rejects(job.getQueryResults(), { code: 400, message: 'Job execution was cancelled: User requested cancellation' });
  await job.cancel();
  assert.equal((await job.getMetadata())[0].status.errorResult.reason, 'stopped');
  // A job that is done already stays as it was.
  const [finished] = await bq.createQueryJob('SELECT 1 AS one');
  await finished.getQueryResults();
  await finished.cancel();
  const [kept] = await finished.getMetadata();
  assert.deepEqual(kept.status, { state: 'DONE' });
});

test('DML answers no rows; the job counts them', async () => {
  const [job] = await bq.createQueryJob('UPDATE sales.orders SET paid = true WHERE true');
  const [rows, , response] = await job.getQueryResults({ autoPaginate: false });
  assert.deepEqual(rows, []);
  assert.equal(response.numDmlAffectedRows, '5');
});

test('datasets and their tables are listed', async () => {
  const [datasets] = await bq.getDatasets();
  assert.deepEqual(datasets.map((d) => d.id), ['logs', 'sales']);
  const [tables] = await bq.dataset('sales').getTables();
  assert.deepEqual(tables.map((t) => t.id), ['orders']);
  await assert.rejects(bq.dataset('nowhere').getTables(), { code: 404 });
});

test('a bad query and a bad token are the service\'s errors', async () => {
  await assert.rejects(bq.query('SELEC 1'), (e) => {
    assert.equal(e.code, 400);
    assert.equal(e.message, 'Syntax error: Unexpected identifier "SELEC" at [1:1]');
    assert.equal(e.errors[0].reason, 'invalidQuery');
    return true;
  });
  const authClient = new OAuth2Client();
  authClient.setCredentials({ access_token: 'wrong', expiry_date: Date.now() + 3600_000 });
  const stranger = new BigQuery({ projectId: 'proj', apiEndpoint: fake.first, authClient });
  await assert.rejects(stranger.query('SELECT 1 AS one'), { code: 401 });
});
