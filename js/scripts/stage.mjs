// Puts what the package takes from the rest of the project beside its
// scripts: the WebAssembly module built by cmake (FAX2GIF_WASM=ON) and the
// license. The build folder is $FAX2GIF_WASM_BUILD, or build-wasm at the top.
import { copyFileSync, existsSync } from 'node:fs';
import { resolve } from 'node:path';

const here = new URL('..', import.meta.url).pathname;
const top = resolve(here, '..');
const build = resolve(top, process.env.FAX2GIF_WASM_BUILD ?? 'build-wasm');
const wasm = resolve(build, 'fax2gif.wasm');
if (!existsSync(wasm)) {
  console.error(`${wasm} is missing: build it first with
  emcmake cmake -S . -B build-wasm -DFAX2GIF_WASM=ON && cmake --build build-wasm -j`);
  process.exit(1);
}
copyFileSync(wasm, resolve(here, 'fax2gif.wasm'));
copyFileSync(resolve(top, 'LICENSE'), resolve(here, 'LICENSE'));
console.log(`staged ${wasm}`);
