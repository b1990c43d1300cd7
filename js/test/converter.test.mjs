import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { createConverter } from '../fax2gif.mjs';
import { corpus, example, noProgram, runPackage, runProgram, tiffFiles, top } from './support.mjs';

const converter = await createConverter();

// Each file gives the program's files, names and bytes, or its failure.
function assertAsProgram(tiff, label, pattern) {
  assert.deepEqual(runPackage(converter, tiff, pattern), runProgram(tiff, pattern), label);
}

test('every corpus file converts, or fails, as the program does', { skip: noProgram }, (t) => {
  const dir = corpus();
  if (!dir) return t.skip('no corpus: set FAX_CORPUS or provide ../shared/corpus');
  const files = tiffFiles(dir);
  assert.ok(files.length > 0, `${dir} holds no TIFF files`);
  for (const file of files) assertAsProgram(readFileSync(file), file);
});

test('every hostile file fails, or converts, as the program does', { skip: noProgram }, () => {
  for (const file of tiffFiles(join(top, 'tests/hostile'))) assertAsProgram(readFileSync(file), file);
});

test('a cut file gives the program\'s files or failure', { skip: noProgram }, () => {
  // Inside the header, inside the first directory, inside the strips of
  // page 1, and one byte short of the end.
  for (const length of [0, 5, 8, 200, 4096, example.length >> 1, example.length - 1])
    assertAsProgram(example.subarray(0, length), `examples/fax.tif cut to ${length} bytes`);
});

test('the pages are named as the program names its files', { skip: noProgram }, () => {
  const onePage = corpus() && readFileSync(join(corpus(), 'G4.TIF'));
  for (const pattern of ['out.gif', 'out', 'page%d.gif', 'p%03d-x.gif', 'a.b-c', '%d', 'x%s.gif', 'x%d%d.gif', '50%.gif', 'mäßig.gif']) {
    assertAsProgram(example, `three pages, pattern ${pattern}`, pattern);
    if (onePage) assertAsProgram(onePage, `one page, pattern ${pattern}`, pattern);
  }
});

test('the converter keeps working after failures', () => {
  const good = runPackage(converter, example);
  assert.ok(good.files, 'the example fax converts');
  const bad = [new Uint8Array(0), example.subarray(0, 8), Buffer.from('II*\0\xff\xff\xff\x7f', 'latin1')];
  for (let round = 0; round < 10; round++) {
    for (const tiff of bad) assert.throws(() => converter.convert(tiff), (e) => e.name.startsWith('E'));
    assert.throws(() => converter.convert(example, { pattern: 'x%s.gif' }), { name: 'EConvertError' });
    assert.deepEqual(runPackage(converter, example), good);
  }
});

test('the TIFF bytes may come in any kind of byte buffer', () => {
  const expected = runPackage(converter, example);
  const padded = new Uint8Array(example.length + 11);
  padded.set(example, 7);
  const inputs = {
    Buffer: example,
    ArrayBuffer: example.buffer.slice(example.byteOffset, example.byteOffset + example.length),
    'Uint8Array at an offset': padded.subarray(7, 7 + example.length),
    DataView: new DataView(padded.buffer, 7, example.length),
  };
  for (const [kind, tiff] of Object.entries(inputs)) assert.deepEqual(runPackage(converter, tiff), expected, kind);
  for (const wrong of ['fax.tif', 42, null, [1, 2]]) assert.throws(() => converter.convert(wrong), TypeError);
});

test('the package has the project\'s version, and the module exports the C interface alone', async () => {
  const pkg = JSON.parse(readFileSync(new URL('../package.json', import.meta.url)));
  const project = /project\(fax2gif VERSION (\S+)/.exec(readFileSync(join(top, 'CMakeLists.txt'), 'utf8'))[1];
  assert.equal(pkg.version, project);
  assert.equal(converter.version, project);
  const module = await WebAssembly.compile(readFileSync(new URL('../fax2gif.wasm', import.meta.url)));
  assert.deepEqual(WebAssembly.Module.exports(module).map((e) => e.name).sort(), [
    '__indirect_function_table', '_initialize', 'fax2gif_convert', 'fax2gif_converter_free',
    'fax2gif_converter_new', 'fax2gif_error_class', 'fax2gif_error_message', 'fax2gif_file_name',
    'fax2gif_version', 'free', 'malloc', 'memory',
  ]);
});

test('wasmBinary and locateFile give the same converter', async () => {
  const wasm = readFileSync(new URL('../fax2gif.wasm', import.meta.url));
  const expected = runPackage(converter, example);
  const fromBytes = await createConverter({ wasmBinary: wasm });
  assert.deepEqual(runPackage(fromBytes, example), expected);
  const asked = [];
  const located = await createConverter({
    locateFile: (name, base) => (asked.push(name), new URL(name, base).href),
  });
  assert.deepEqual(asked, ['fax2gif.wasm']);
  assert.deepEqual(runPackage(located, example), expected);
  await assert.rejects(createConverter({ locateFile: () => 'file:///nonexistent/fax2gif.wasm' }), /ENOENT/);
});
