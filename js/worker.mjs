// A Worker that converts off the main thread, in browsers (a module
// Worker) and in Node (worker_threads). Each message
//   { id, tiff: Uint8Array | ArrayBuffer, pattern?: string }
// is answered with { id, pages } whose GIF buffers are transferred, not
// copied, or with { id, error: { name, message } }.
import { createConverter } from './fax2gif.mjs';

const inBrowser = typeof WorkerGlobalScope !== 'undefined' && globalThis instanceof WorkerGlobalScope;
const port = inBrowser ? globalThis : (await import('node:worker_threads')).parentPort;
let converter = null;

async function answer({ id, tiff, pattern }) {
  try {
    converter ??= createConverter();
    const pages = (await converter).convert(tiff, { pattern });
    const buffers = pages.flatMap((p) => [p.full.gif.buffer, p.small.gif.buffer]);
    port.postMessage({ id, pages }, buffers);
  } catch (error) {
    port.postMessage({ id, error: { name: error.name, message: error.message } });
  }
}

if (inBrowser) port.onmessage = (event) => answer(event.data);
else port.on('message', answer);
