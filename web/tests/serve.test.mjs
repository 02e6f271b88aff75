// The page's server: validators that let a browser keep what it has, text gzipped for a browser
// that takes it, and nothing served from outside the page's folder.
import assert from 'node:assert/strict';
import { request } from 'node:http';
import { test } from 'node:test';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gunzipSync } from 'node:zlib';
import { SITE } from './browser.mjs';
import { serve } from '../serve.mjs';

const get = (port, path, headers = {}) => new Promise((done, fail) => {
  request({ host: '127.0.0.1', port, path, headers }, (response) => {
    const chunks = [];
    response.on('data', (c) => chunks.push(c));
    response.on('end', () => done({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
  }).on('error', fail).end();
});

test('files carry validators, text comes gzipped, and the folder is not left', { timeout: 20000 }, async () => {
  const server = await serve(SITE, 0);
  const { port } = server.address();
  try {
    const first = await get(port, '/app.js', { 'Accept-Encoding': 'gzip, br' });
    assert.equal(first.status, 200);
    assert.equal(first.headers['content-encoding'], 'gzip');
    assert.deepEqual(gunzipSync(first.body), readFileSync(join(SITE, 'app.js')));
    assert.ok(first.headers.etag && first.headers['last-modified']);
    const again = await get(port, '/app.js', { 'If-None-Match': first.headers.etag });
    assert.equal(again.status, 304);
    assert.equal(again.body.length, 0);
    // A soundfont is not text: it goes as it is.
    const font = await get(port, '/default.sf2', { 'Accept-Encoding': 'gzip' });
    assert.equal(font.headers['content-encoding'], undefined);
    assert.equal(Number(font.headers['content-length']), font.body.length);
    for (const path of ['/../../etc/passwd', '/%2e%2e/%2e%2e/etc/passwd', '/..%2f..%2fetc/passwd'])
      assert.ok([403, 404].includes((await get(port, path)).status), path);
  } finally {
    server.close();
  }
});
