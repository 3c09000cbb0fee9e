// A loopback proxy in front of s3rver that checks every request's Signature
// Version 4 with AWS's own signer (@smithy/signature-v4) before passing it
// on, since s3rver reads the access key but never recomputes the signature.
// A request without a valid signature is refused the way S3 refuses it: 403
// with an XML error (AccessDenied, InvalidAccessKeyId,
// SignatureDoesNotMatch, XAmzContentSHA256Mismatch).
//
//   node verify.js LISTEN_PORT S3RVER_PORT ACCESS_KEY SECRET_KEY
//
// The canonical request is rebuilt from what S3 itself goes by: the object
// path decoded and encoded again by S3's rules, the query pairs, the headers
// the client lists as signed, and the payload hash it states (checked against
// the body unless it is UNSIGNED-PAYLOAD).
//
// S3 keeps a key exactly as named, "." and ".." segments too, but s3rver
// keeps each object in a file named by its key, so such segments would fold
// two keys into one file there. After the check they go on to s3rver as one-
// and two-dot leaders (U+2024, U+2025), and XML replies name them as they
// were: a client that folds such keys itself is caught by what it reads back.
'use strict';
const http = require('node:http');
const crypto = require('node:crypto');
const { SignatureV4 } = require('@smithy/signature-v4');
const { Hash } = require('@smithy/hash-node');

const [listenPort, upstreamPort, accessKey, secretKey] = process.argv.slice(2);

function s3Error(res, code, message) {
  const body = '<?xml version="1.0" encoding="UTF-8"?>\n' +
    `<Error><Code>${code}</Code><Message>${message}</Message></Error>`;
  res.writeHead(403, { 'Content-Type': 'application/xml', 'Content-Length': Buffer.byteLength(body) });
  res.end(body);
}

// S3's encoding of a path: every byte but letters, digits, - . _ ~ and "/" as %XX.
function encodePath(decoded) {
  return Array.from(Buffer.from(decoded, 'utf8')).map((b) => {
    const c = String.fromCharCode(b);
    return /[A-Za-z0-9\-._~/]/.test(c) ? c : '%' + b.toString(16).toUpperCase().padStart(2, '0');
  }).join('');
}

function percentDecode(text) {
  return decodeURIComponent(text);
}

function parseQuery(search) {
  const query = {};
  if (!search) return query;
  for (const part of search.split('&')) {
    if (part === '') continue;
    const eq = part.indexOf('=');
    const name = percentDecode(eq < 0 ? part : part.slice(0, eq));
    const value = eq < 0 ? '' : percentDecode(part.slice(eq + 1));
    if (name in query) query[name] = [].concat(query[name], value);
    else query[name] = value;
  }
  return query;
}

function parseAuthorization(value) {
  const m = /^AWS4-HMAC-SHA256 Credential=([^,]+), ?SignedHeaders=([^,]+), ?Signature=([0-9a-f]{64})$/.exec(value || '');
  if (!m) return null;
  const [key, date, region, service, terminator] = m[1].split('/');
  if (terminator !== 'aws4_request') return null;
  return { key, date, region, service, signedHeaders: m[2].split(';'), signature: m[3] };
}

function amzDate(text) {
  const m = /^(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})Z$/.exec(text || '');
  return m ? new Date(Date.UTC(+m[1], m[2] - 1, +m[3], +m[4], +m[5], +m[6])) : null;
}

async function verify(req, body) {
  const auth = parseAuthorization(req.headers.authorization);
  if (!auth) return ['AccessDenied', 'Access Denied'];
  if (auth.key !== accessKey) {
    return ['InvalidAccessKeyId', 'The AWS Access Key Id you provided does not exist in our records.'];
  }
  const when = amzDate(req.headers['x-amz-date']);
  if (!when || auth.date !== req.headers['x-amz-date'].slice(0, 8) || auth.service !== 's3') {
    return ['AccessDenied', 'Access Denied'];
  }
  const stated = req.headers['x-amz-content-sha256'];
  if (!stated) return ['InvalidRequest', 'Missing required header for this request: x-amz-content-sha256'];
  if (stated !== 'UNSIGNED-PAYLOAD' && stated !== crypto.createHash('sha256').update(body).digest('hex')) {
    return ['XAmzContentSHA256Mismatch', "The provided 'x-amz-content-sha256' header does not match what was computed."];
  }
  const q = req.url.indexOf('?');
  const rawPath = q < 0 ? req.url : req.url.slice(0, q);
  let path, query;
  try {
    path = encodePath(percentDecode(rawPath));
    query = parseQuery(q < 0 ? '' : req.url.slice(q + 1));
  } catch {
    return ['SignatureDoesNotMatch', 'The request signature we calculated does not match the signature you provided.'];
  }
  const headers = {};
  for (const name of auth.signedHeaders) {
    if (req.headers[name] === undefined) return ['AccessDenied', 'Access Denied'];
    headers[name] = req.headers[name];
  }
  const signer = new SignatureV4({
    credentials: { accessKeyId: accessKey, secretAccessKey: secretKey },
    region: auth.region, service: 's3', sha256: Hash.bind(null, 'sha256'),
    uriEscapePath: false, applyChecksum: false,
  });
  const signed = await signer.sign(
    { method: req.method, protocol: 'http:', hostname: '127.0.0.1', path, query, headers, body },
    { signingDate: when, signableHeaders: new Set(auth.signedHeaders) });
  const expected = parseAuthorization(signed.headers.authorization);
  if (!expected || expected.signature !== auth.signature ||
      expected.signedHeaders.join(';') !== auth.signedHeaders.join(';')) {
    return ['SignatureDoesNotMatch',
      'The request signature we calculated does not match the signature you provided. Check your key and signing method.'];
  }
  return null;
}

const dotSegment = { '.': '\u2024', '..': '\u2025' };
const dotLeader = { '\u2024': '.', '\u2025': '..' };

function keptDotSegments(url) {
  const q = url.indexOf('?');
  const rawPath = q < 0 ? url : url.slice(0, q);
  const mapped = rawPath.split('/').map((segment) => {
    const leader = dotSegment[percentDecode(segment)];
    return leader ? encodeURIComponent(leader) : segment;
  }).join('/');
  return mapped + (q < 0 ? '' : url.slice(q));
}

function restoredDotSegments(xml) {
  return xml.replace(/(?<=[>/])[\u2024\u2025](?=[/<])/g, (leader) => dotLeader[leader]);
}

function relay(reply, res) {
  if (!/xml/.test(reply.headers['content-type'] || '')) {
    res.writeHead(reply.statusCode, reply.rawHeaders);
    return reply.pipe(res);
  }
  const chunks = [];
  reply.on('data', (c) => chunks.push(c));
  reply.on('end', () => {
    const body = Buffer.from(restoredDotSegments(Buffer.concat(chunks).toString('utf8')), 'utf8');
    const headers = { ...reply.headers, 'content-length': String(body.length) };
    delete headers['transfer-encoding'];
    res.writeHead(reply.statusCode, headers);
    res.end(body);
  });
}

const server = http.createServer((req, res) => {
  const chunks = [];
  req.on('data', (c) => chunks.push(c));
  req.on('end', async () => {
    const body = Buffer.concat(chunks);
    let refusal;
    try {
      refusal = await verify(req, body);
    } catch (err) {
      refusal = ['SignatureDoesNotMatch', 'The request could not be verified: ' + err.message];
    }
    if (refusal) return s3Error(res, refusal[0], refusal[1]);
    const headers = { ...req.headers, 'content-length': String(body.length) };
    delete headers['transfer-encoding'];
    const up = http.request(
      { host: '127.0.0.1', port: Number(upstreamPort), method: req.method, path: keptDotSegments(req.url), headers },
      (reply) => relay(reply, res));
    up.on('error', (err) => {
      res.writeHead(502, { 'Content-Type': 'text/plain' });
      res.end('s3rver unreachable: ' + err.message);
    });
    up.end(body);
  });
});
server.listen(Number(listenPort), '127.0.0.1');
