// A headless Chromium driven over the DevTools protocol through a pipe
// (--remote-debugging-pipe), and a static file server on 127.0.0.1 for the
// pages it opens. The browser is Debian's: $CHROMIUM, or chromium on PATH.
import { spawn } from 'node:child_process';
import { accessSync, constants, createReadStream, mkdtempSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { delimiter, extname, join, normalize, resolve, sep } from 'node:path';

export function findChromium() {
  const candidates = process.env.CHROMIUM ? [process.env.CHROMIUM]
    : (process.env.PATH ?? '').split(delimiter).flatMap((d) => [join(d, 'chromium'), join(d, 'chromium-browser')]);
  return candidates.find((file) => {
    try {
      accessSync(file, constants.X_OK);
      return true;
    } catch {
      return false;
    }
  }) ?? null;
}

const TYPES = { '.html': 'text/html', '.mjs': 'text/javascript', '.js': 'text/javascript',
  '.css': 'text/css', '.wasm': 'application/wasm', '.tif': 'image/tiff', '.gif': 'image/gif' };

// Serves the files below root; answers the server and its base URL.
export async function serveFolder(root) {
  const server = createServer((request, response) => {
    const path = normalize(join(root, decodeURIComponent(new URL(request.url, 'http://x').pathname)));
    let file = path.startsWith(root + sep) ? path : null;
    try {
      if (file && statSync(file).isDirectory()) file = join(file, 'index.html');
      if (!file || !statSync(file).isFile()) throw new Error('not a file');
    } catch {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' });
    createReadStream(file).pipe(response);
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return { server, base: `http://127.0.0.1:${server.address().port}/` };
}

export class Browser {
  #process;
  #profile;
  #nextId = 1;
  #pending = new Map();
  #listeners = [];
  #input = '';
  #errors = '';
  #gone = null;

  constructor(executable) {
    this.#profile = mkdtempSync(join(tmpdir(), 'fax2gif-chromium-'));
    const flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      `--user-data-dir=${this.#profile}`, '--remote-debugging-pipe', '--window-size=1280,900'];
    // Chromium's sandbox refuses to run as root; only then is it left out.
    if (process.getuid?.() === 0) flags.push('--no-sandbox');
    this.#process = spawn(executable, [...flags, 'about:blank'], { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
    // The end of what it says on stderr tells why, should it stop.
    this.#process.stderr.setEncoding('utf8').on('data', (text) => { this.#errors = (this.#errors + text).slice(-2000); });
    this.#process.stdio[4].setEncoding('utf8').on('data', (chunk) => this.#read(chunk));
    this.exited = new Promise((done) => this.#process.on('exit', (code, signal) => {
      this.#gone = new Error(`chromium ended (${signal ?? code}):\n${this.#errors}`);
      for (const { reject } of this.#pending.values()) reject(this.#gone);
      this.#pending.clear();
      done();
    }));
  }

  #read(chunk) {
    const messages = (this.#input + chunk).split('\0');
    this.#input = messages.pop();
    for (const text of messages) {
      const message = JSON.parse(text);
      const pending = this.#pending.get(message.id);
      if (pending) {
        this.#pending.delete(message.id);
        if (message.error) pending.reject(new Error(`${pending.method}: ${message.error.message}`));
        else pending.resolve(message.result);
      } else if (message.method) {
        for (const listener of this.#listeners) listener(message);
      }
    }
  }

  // Answers the command's result; fails when no answer comes within the
  // timeout, or when the browser ends first, so that a test never hangs.
  send(method, params = {}, sessionId = undefined, timeout = 30000) {
    if (this.#gone) return Promise.reject(this.#gone);
    const id = this.#nextId++;
    this.#process.stdio[3].write(JSON.stringify({ id, method, params, sessionId }) + '\0');
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.#pending.delete(id);
        reject(new Error(`no answer to ${method} within ${timeout} ms`));
      }, timeout);
      const settle = (how) => (value) => { clearTimeout(timer); how(value); };
      this.#pending.set(id, { resolve: settle(resolve), reject: settle(reject), method });
    });
  }

  // Answers the params of the first event named `method` that passes `accept`.
  waitFor(method, accept = () => true, timeout = 20000) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no ${method} within ${timeout} ms`)), timeout);
      const listener = (message) => {
        if (message.method !== method || !accept(message.params)) return;
        clearTimeout(timer);
        this.#listeners.splice(this.#listeners.indexOf(listener), 1);
        resolve(message.params);
      };
      this.#listeners.push(listener);
    });
  }

  // A new tab, with its session's commands bound.
  async openTab(url) {
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    const tab = (method, params) => this.send(method, params, sessionId);
    await tab('Page.enable');
    const loaded = this.waitFor('Page.loadEventFired');
    await tab('Page.navigate', { url });
    await loaded;
    return tab;
  }

  async close() {
    await Promise.race([this.send('Browser.close'), new Promise((done) => setTimeout(done, 3000))]).catch(() => {});
    if (this.#process.exitCode === null) this.#process.kill();
    await this.exited;
    // Chromium's helper processes may still write into the profile for a
    // moment after the browser ends; it is a temporary folder, removed as
    // well as can be.
    try {
      rmSync(this.#profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    } catch {
      // left in the temporary folder
    }
  }
}

export const packageFolder = resolve(new URL('..', import.meta.url).pathname);
