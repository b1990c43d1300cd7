// Copies a WebAssembly module with only the named exports left.
// usage: node keep-exports.mjs IN.wasm OUT.wasm NAME...
// Fails when a named export is missing, so that a C API function the
// linker did not find cannot go unnoticed.
import { readFileSync, writeFileSync } from 'node:fs';

const [input, output, ...keep] = process.argv.slice(2);
const bytes = readFileSync(input);

function readUnsigned(at) {
  let value = 0, shift = 0, byte;
  do {
    byte = bytes[at++];
    value += (byte & 0x7f) * 2 ** shift;
    shift += 7;
  } while (byte & 0x80);
  return [value, at];
}

function unsigned(value) {
  const out = [];
  do {
    let byte = value & 0x7f;
    value = Math.floor(value / 128);
    if (value) byte |= 0x80;
    out.push(byte);
  } while (value);
  return out;
}

// An export: name length, name, kind byte, index.
function readExports(at, end) {
  const entries = [];
  let count;
  [count, at] = readUnsigned(at);
  for (let i = 0; i < count; i++) {
    const start = at;
    let length;
    [length, at] = readUnsigned(at);
    const name = bytes.subarray(at, at + length).toString('utf8');
    [, at] = readUnsigned(at + length + 1);
    entries.push({ name, raw: bytes.subarray(start, at) });
  }
  if (at !== end) throw new Error(`${input}: malformed export section`);
  return entries;
}

const parts = [bytes.subarray(0, 8)];
let found = null;
for (let at = 8; at < bytes.length;) {
  const id = bytes[at];
  const [size, body] = readUnsigned(at + 1);
  if (id !== 7) {
    parts.push(bytes.subarray(at, body + size));
  } else {
    found = readExports(body, body + size).filter((e) => keep.includes(e.name));
    const content = Buffer.concat([Buffer.from(unsigned(found.length)), ...found.map((e) => e.raw)]);
    parts.push(Buffer.from([7, ...unsigned(content.length)]), content);
  }
  at = body + size;
}
const missing = keep.filter((name) => !found?.some((e) => e.name === name));
if (missing.length) {
  console.error(`${input} does not export: ${missing.join(' ')}`);
  process.exit(1);
}
writeFileSync(output, Buffer.concat(parts));
