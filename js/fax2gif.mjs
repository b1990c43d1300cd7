// fax2gif for JavaScript: converts the bytes of a CCITT fax TIFF file into
// GIF87a images of every page, at full size and shrunk to 125/1000, byte
// for byte what the fax2gif program writes. The work is done by
// fax2gif.wasm through its C interface; this file only loads it and moves
// bytes in and out of its memory.

const WASM_NAME = 'fax2gif.wasm';
const FULL_SIZE = 0;
const SMALL = 1;
const FAILED = 1;
const STOPPED = 2;
// The module's own system interface refuses every system call with this
// error number (ENOSYS): it converts memory to memory and has no files.
const ENOSYS = 52;

// A module of one function: it imports a JavaScript function with the
// signature of the GIF sink, (i32 x5) -> i32, and exports it again as a
// WebAssembly function, which the converter's function table can hold.
const SINK_MODULE = new Uint8Array([
  0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,
  0x01, 0x0a, 0x01, 0x60, 0x05, 0x7f, 0x7f, 0x7f, 0x7f, 0x7f, 0x01, 0x7f,
  0x02, 0x07, 0x01, 0x01, 0x6d, 0x01, 0x66, 0x00, 0x00,
  0x07, 0x05, 0x01, 0x01, 0x66, 0x00, 0x00,
]);

const isNode = typeof process === 'object' && typeof process.versions?.node === 'string';

async function readWasm(options) {
  if (options.wasmBinary) return options.wasmBinary;
  const base = new URL('.', import.meta.url).href;
  const url = new URL(options.locateFile ? options.locateFile(WASM_NAME, base) : WASM_NAME, base);
  if (isNode && url.protocol === 'file:') {
    const { readFile } = await import('node:fs/promises');
    return readFile(url);
  }
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
  return response.arrayBuffer();
}

// The code offset, within the module, of the call that made the failure:
// the module asks for it when a failure is raised. level 0 is the caller
// of the function asking.
function callerOffset(level) {
  const frames = String(new Error().stack).split('\n').filter((l) => l.includes('wasm-function['));
  const match = /:0x([0-9a-f]+)\)?\s*$/i.exec(frames[level + 1] ?? '');
  return match ? parseInt(match[1], 16) : 0;
}

// What the module imports: memory growth and failure addresses are
// answered, the clock is read, and every system call is refused.
function importsFor(module, memoryOf) {
  const known = {
    emscripten_notify_memory_growth() {},
    emscripten_return_address: callerOffset,
    proc_exit(code) {
      throw new WebAssembly.RuntimeError(`${WASM_NAME} ended with exit code ${code}`);
    },
    clock_time_get(id, precision, out) {
      new DataView(memoryOf().buffer).setBigUint64(out, BigInt(Date.now()) * 1000000n, true);
      return 0;
    },
  };
  const imports = {};
  for (const { module: space, name, kind } of WebAssembly.Module.imports(module)) {
    if (kind !== 'function') continue;
    const refused = name.startsWith('__syscall_') ? () => -ENOSYS : () => ENOSYS;
    (imports[space] ??= {})[name] = known[name] ?? refused;
  }
  return imports;
}

function failure(name, message) {
  const error = new Error(message);
  error.name = name;
  return error;
}

class Converter {
  #api;
  #handle;
  #sinkIndex;
  #received = [];
  #sinkError = null;

  constructor(instance) {
    this.#api = instance.exports;
    this.#api._initialize();
    const sink = new WebAssembly.Instance(new WebAssembly.Module(SINK_MODULE), {
      m: { f: (context, page, set, gif, size) => this.#receive(page, set, gif, size) },
    });
    const table = this.#api.__indirect_function_table;
    this.#sinkIndex = table.grow(1);
    table.set(this.#sinkIndex, sink.exports.f);
    this.#handle = this.#api.fax2gif_converter_new();
    if (!this.#handle) throw failure('EOutOfMemory', 'Zu wenig Arbeitsspeicher.');
  }

  get version() {
    return this.#string(this.#api.fax2gif_version());
  }

  convert(tiff, { pattern = 'fax.gif' } = {}) {
    const bytes = asBytes(tiff);
    this.#received = [];
    this.#sinkError = null;
    const status = this.#withMemory(bytes.length + 4, (at) => {
      this.#view().set(bytes, at + 4);
      const result = this.#api.fax2gif_convert(this.#handle, at + 4, bytes.length, this.#sinkIndex, 0, at);
      return [result, new DataView(this.#api.memory.buffer).getInt32(at, true)];
    });
    const received = this.#received;
    this.#received = [];
    if (status[0] === STOPPED) throw this.#sinkError;
    if (status[0] === FAILED) throw this.#lastFailure();
    return this.#pages(received, status[1], pattern);
  }

  // The name the program gives page `page` of a file of pageCount pages
  // under the OUTPUT pattern, for the full-size set or (small) the small one.
  fileName(pattern, pageCount, page, small = false) {
    const text = new TextEncoder().encode(String(pattern));
    if (text.includes(0)) throw new TypeError('a pattern cannot hold a NUL character');
    let capacity = text.length + 32;
    for (;;) {
      const [status, length, name] = this.#withMemory(text.length + 1 + 4 + capacity, (at) => {
        const memory = this.#view();
        memory.set(text, at + 4);
        memory[at + 4 + text.length] = 0;
        const buffer = at + 5 + text.length;
        const result = this.#api.fax2gif_file_name(this.#handle, at + 4, pageCount, page,
          small ? SMALL : FULL_SIZE, buffer, capacity, at);
        const size = new DataView(this.#api.memory.buffer).getUint32(at, true);
        return [result, size, size < capacity ? this.#view().slice(buffer, buffer + size) : null];
      });
      if (status === FAILED) throw this.#lastFailure();
      if (name) return new TextDecoder().decode(name);
      capacity = length + 1;
    }
  }

  // Frees the module's converter; the object is of no use afterwards.
  close() {
    this.#api.fax2gif_converter_free(this.#handle);
    this.#handle = 0;
  }

  #pages(received, pageCount, pattern) {
    const pages = [];
    for (let page = 1; page <= pageCount; page++) {
      const full = { name: this.fileName(pattern, pageCount, page), gif: null };
      const small = { name: this.fileName(pattern, pageCount, page, true), gif: null };
      pages.push({ page, full, small });
    }
    for (const { page, set, gif } of received) pages[page - 1][set === SMALL ? 'small' : 'full'].gif = gif;
    return pages;
  }

  // Called by the module with each GIF; its bytes live only during the call.
  #receive(page, set, gif, size) {
    try {
      this.#received.push({ page, set, gif: this.#view().slice(gif, gif + size) });
      return 0;
    } catch (error) {
      this.#sinkError = error;
      return 1;
    }
  }

  // Runs use(at) with `size` bytes of the module's memory at `at`.
  #withMemory(size, use) {
    const at = this.#api.malloc(size);
    if (!at) throw failure('EOutOfMemory', 'Zu wenig Arbeitsspeicher.');
    try {
      return use(at);
    } finally {
      this.#api.free(at);
    }
  }

  #lastFailure() {
    return failure(this.#string(this.#api.fax2gif_error_class(this.#handle)),
      this.#string(this.#api.fax2gif_error_message(this.#handle)));
  }

  // The memory is read afresh each time: it is replaced when it grows.
  #view() {
    return new Uint8Array(this.#api.memory.buffer);
  }

  #string(at) {
    const memory = this.#view();
    return new TextDecoder().decode(memory.subarray(at, memory.indexOf(0, at)));
  }
}

function asBytes(tiff) {
  if (tiff instanceof Uint8Array) return tiff;
  if (tiff instanceof ArrayBuffer) return new Uint8Array(tiff);
  if (ArrayBuffer.isView(tiff)) return new Uint8Array(tiff.buffer, tiff.byteOffset, tiff.byteLength);
  throw new TypeError('convert() takes the TIFF file as a Uint8Array or an ArrayBuffer');
}

// Loads the module and answers a converter. options.wasmBinary gives the
// module's bytes; options.locateFile(name, base) gives its URL instead of
// the file beside this script.
export async function createConverter(options = {}) {
  const module = await WebAssembly.compile(await readWasm(options));
  let memory = null;
  const instance = await WebAssembly.instantiate(module, importsFor(module, () => memory));
  memory = instance.exports.memory;
  return new Converter(instance);
}
