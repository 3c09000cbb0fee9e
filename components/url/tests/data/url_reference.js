// Reference outcomes from Node's built-in WHATWG URL for a corpus written by
// the differential test. Every field travels as UTF-8 hex so that any text,
// newlines and tabs included, survives the trip.
//
//   node url_reference.js parse  CORPUS OUT   one hex URL text per line
//   node url_reference.js encode CORPUS OUT   seven tab-separated fields per line
'use strict';
const fs = require('fs');
const [mode, corpusPath, outPath] = process.argv.slice(2);
const hex = (s) => Buffer.from(s, 'utf8').toString('hex');
const unhex = (h) => Buffer.from(h, 'hex').toString('utf8');
const NULL = '-';

function parseLine(line) {
  let u;
  try {
    u = new URL(unhex(line));
  } catch (e) {
    return 'fail';
  }
  const pairs = [...u.searchParams].map(([k, v]) => hex(k) + '=' + hex(v)).join(',');
  return ['ok', hex(u.href), hex(u.protocol.slice(0, -1)), hex(u.username), hex(u.password), hex(u.hostname),
          u.port === '' ? NULL : u.port, hex(u.pathname), hex(u.search), pairs].join('\t');
}

function encodeLine(line) {
  const [scheme, host, username, password, port, path, query] = line.split('\t');
  const u = new URL('protoctl://localhost/');
  const s = unhex(scheme);
  u.protocol = s;
  if (u.protocol !== s.toLowerCase().replace(/:$/, '') + ':') return 'refused';
  if (host === NULL) return 'refused';  // no setter removes a host
  const h = unhex(host);
  const before = u.hostname;
  u.hostname = h.includes(':') && !h.startsWith('[') ? '[' + h + ']' : h;
  if (u.hostname === before && h !== before) return 'refused';
  u.username = unhex(username);
  u.password = password === NULL ? '' : unhex(password);
  u.port = port === NULL ? '' : port;
  u.pathname = unhex(path);
  const params = new URLSearchParams();
  if (query) for (const pair of query.split(',')) {
    const [k, v] = pair.split('=');
    params.append(unhex(k), unhex(v));
  }
  u.search = params.toString();
  return 'ok\t' + hex(u.href);
}

const lines = fs.readFileSync(corpusPath, 'utf8').split('\n').filter((l) => l.length > 0 || mode === 'parse');
if (lines.length && lines[lines.length - 1] === '') lines.pop();
const out = lines.map(mode === 'parse' ? parseLine : encodeLine);
fs.writeFileSync(outPath, out.join('\n') + '\n');
