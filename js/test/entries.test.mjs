import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { test } from 'node:test';
import { Worker } from 'node:worker_threads';

import { createConverter } from '../fax2gif.mjs';
import { example, runPackage } from './support.mjs';

const expected = runPackage(await createConverter(), example);

test('the CommonJS entry gives the bytes of the ES module', async () => {
  const { createConverter: fromRequire } = createRequire(import.meta.url)('../fax2gif.cjs');
  assert.deepEqual(runPackage(await fromRequire(), example), expected);
});

// Sends the requests to one Worker and answers its replies in order.
async function askWorker(requests) {
  const worker = new Worker(new URL('../worker.mjs', import.meta.url));
  try {
    const replies = [];
    const done = new Promise((resolve, reject) => {
      worker.on('message', (reply) => replies.push(reply) === requests.length && resolve(replies));
      worker.on('error', reject);
    });
    for (const request of requests) worker.postMessage(request);
    return await done;
  } finally {
    await worker.terminate();
  }
}

test('the Worker converts, reports failures, and goes on', async () => {
  const replies = await askWorker([
    { id: 1, tiff: example.subarray(0, 100) },
    { id: 2, tiff: new Uint8Array(example), pattern: 'out.gif' },
    { id: 3, tiff: example, pattern: 'x%s.gif' },
  ]);
  assert.deepEqual(replies.map((r) => r.id), [1, 2, 3]);
  assert.equal(replies[0].error.name, 'EReadError');
  assert.equal(replies[2].error.name, 'EConvertError');
  const files = new Map();
  for (const { full, small } of replies[1].pages) {
    files.set(full.name, Buffer.from(full.gif));
    files.set(small.name, Buffer.from(small.gif));
  }
  assert.deepEqual(files, expected.files);
});
