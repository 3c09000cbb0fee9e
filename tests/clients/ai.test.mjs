// The AI services' own libraries (npm openai, @anthropic-ai/sdk and
// @google/genai) against our scripted AI service (web/e2e/support/ai-server.mjs):
// each service's model list, a streamed chat, and its error for a wrong key.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import OpenAI from 'openai';
import Anthropic from '@anthropic-ai/sdk';
import { GoogleGenAI } from '@google/genai';
import { top } from './support/stand-in.mjs';

const { KEY, startAiServer } = await import(pathToFileURL(path.join(top, 'web', 'e2e', 'support', 'ai-server.mjs')).href);
let server;

before(async () => {
  server = await startAiServer();
});

after(() => server?.close());

const openai = (apiKey = KEY) => new OpenAI({ apiKey, baseURL: `${server.origin}/v1`, maxRetries: 0 });
const anthropic = (apiKey = KEY) => new Anthropic({ apiKey, baseURL: `${server.origin}/anthropic`, maxRetries: 0 });
const gemini = (apiKey = KEY) => new GoogleGenAI({ apiKey, httpOptions: { baseUrl: `${server.origin}/gemini` } });

test('OpenAI: the model list', async () => {
  const ids = [];
  for await (const model of openai().models.list()) ids.push(model.id);
  assert.deepEqual(ids, ['zeta-model', 'alpha-model']);
});

test('OpenAI: a streamed chat, and a tool call streamed in pieces', async () => {
  const stream = await openai().chat.completions.create({ model: 'alpha-model', stream: true,
    messages: [{ role: 'user', content: 'hello' }] });
  let text = '';
  let finish = null;
  for await (const chunk of stream) {
    text += chunk.choices[0]?.delta?.content ?? '';
    finish = chunk.choices[0]?.finish_reason ?? finish;
  }
  assert.match(text, /^Hello \*\*there\*\*\./);
  assert.equal(finish, 'stop');
  const runner = openai().chat.completions.stream({ model: 'alpha-model',
    messages: [{ role: 'user', content: 'run: SELECT 1' }] });
  const done = await runner.finalChatCompletion();
  const call = done.choices[0].message.tool_calls[0];
  assert.equal(call.function.name, 'runSQLQuery');
  assert.deepEqual(JSON.parse(call.function.arguments), { sql: 'SELECT 1' });
  assert.equal(done.choices[0].finish_reason, 'tool_calls');
});

test('OpenAI: a wrong key is the service\'s authentication error', async () => {
  await assert.rejects(openai('wrong').models.list(), (e) => {
    assert.ok(e instanceof OpenAI.AuthenticationError);
    assert.equal(e.status, 401);
    assert.equal(e.error.message, 'Incorrect API key provided');
    return true;
  });
});

test('Anthropic: the model list, a streamed message, a wrong key', async () => {
  const models = [];
  for await (const model of anthropic().models.list()) models.push([model.id, model.display_name]);
  assert.deepEqual(models, [['claude-x', 'Claude X']]);
  const stream = anthropic().messages.stream({ model: 'claude-x', max_tokens: 64,
    messages: [{ role: 'user', content: 'ping' }] });
  const deltas = [];
  stream.on('text', (t) => deltas.push(t));
  const message = await stream.finalMessage();
  assert.equal(deltas.join(''), 'You said: ping');
  assert.deepEqual(message.content, [{ type: 'text', text: 'You said: ping' }]);
  assert.equal(message.stop_reason, 'end_turn');
  await assert.rejects(anthropic('wrong').models.list(), (e) => {
    assert.ok(e instanceof Anthropic.AuthenticationError);
    assert.equal(e.error.error.message, 'invalid x-api-key');
    return true;
  });
});

test('Gemini: the model list, a streamed answer, a wrong key', async () => {
  const names = [];
  for await (const model of await gemini().models.list()) names.push([model.name, model.displayName]);
  assert.deepEqual(names, [['models/gem-1', 'Gem One'], ['models/gem-2', undefined]]);
  let text = '';
  let finish;
  for await (const chunk of await gemini().models.generateContentStream({ model: 'gem-1', contents: 'ping' })) {
    text += chunk.text ?? '';
    finish = chunk.candidates?.[0]?.finishReason ?? finish;
  }
  assert.equal(text, 'You said: ping');
  assert.equal(finish, 'STOP');
  await assert.rejects(gemini('wrong').models.list(), (e) => {
    assert.equal(e.status, 400);
    assert.match(e.message, /API key not valid\./);
    return true;
  });
});
