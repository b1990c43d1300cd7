// Times one job side by side: a fax TIFF file to the GIF images of its
// pages. Runs the npm package (WebAssembly in Node), the native program,
// and what a web application does today: utif2 to decode, gifenc to
// encode. Answers the median of each, their ratios, and the package's
// first-call times. The native library's own time in memory, the same job
// as the package's, comes from bench/memory_bench of a build with
// -DFAX2GIF_BENCH=ON ($FAX2GIF_MEMORY_BENCH, else build-bench/bench/memory_bench).
//   node bench/js/run.mjs [PROGRAM]   (PROGRAM defaults to build/fax2gif)
// Needs `npm install` in bench/js, ghostscript and libtiff's tiffcp for
// the 10-page fax, and the corpus for G4.TIF ($FAX_CORPUS or ../shared/corpus).
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import gifenc from 'gifenc';
import UTIF from 'utif2';

const { GIFEncoder, applyPalette } = gifenc;

import { createConverter } from '../../js/fax2gif.mjs';

const top = resolve(new URL('../..', import.meta.url).pathname);
const program = resolve(process.argv[2] ?? join(top, 'build/fax2gif'));
const memoryBench = resolve(process.env.FAX2GIF_MEMORY_BENCH ?? join(top, 'build-bench/bench/memory_bench'));
const work = mkdtempSync(join(tmpdir(), 'fax2gif-bench-js-'));
process.on('exit', () => rmSync(work, { recursive: true, force: true }));

function inputs() {
  const files = [];
  const corpus = process.env.FAX_CORPUS ?? resolve(top, '../shared/corpus');
  if (existsSync(join(corpus, 'G4.TIF'))) files.push(['G4.TIF', join(corpus, 'G4.TIF')]);
  else console.log(`skipping G4.TIF: no corpus at ${corpus}`);
  // Its last file, a halftone page, needs ImageMagick; the G4 fax is made before it.
  spawnSync(join(top, 'bench/make-faxes.sh'), [work, '10'], { stdio: 'ignore' });
  if (!existsSync(join(work, 'fax-g4.tif'))) throw new Error('bench/make-faxes.sh made no fax-g4.tif');
  files.push(['10-page G4 fax', join(work, 'fax-g4.tif')]);
  return files;
}

function median(runs, job) {
  job();
  const times = [];
  for (let i = 0; i < runs; i++) {
    const start = process.hrtime.bigint();
    job();
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  return times.sort((a, b) => a - b)[runs >> 1];
}

// The program as it is run: a process that writes every page's two files.
function runProgram(path) {
  const run = spawnSync(program, [path, join(work, 'out.gif')]);
  if (run.status !== 0) throw new Error(`${program}: ${run.stdout}`);
}

// Full-size pages only: the small set would be extra work for the peer.
function utifAndGifenc(bytes) {
  const gifs = [];
  for (const ifd of UTIF.decode(bytes)) {
    UTIF.decodeImage(bytes, ifd);
    const rgba = UTIF.toRGBA8(ifd);
    const index = applyPalette(rgba, [[0, 0, 0], [255, 255, 255]]);
    const gif = GIFEncoder();
    gif.writeFrame(index, ifd.width, ifd.height, { palette: [[0, 0, 0], [255, 255, 255]] });
    gif.finish();
    gifs.push(gif.bytes());
  }
  return gifs;
}

// Median milliseconds of the native conversion in memory, by file.
function inMemory(files) {
  if (!existsSync(memoryBench)) {
    console.log(`${memoryBench} is missing: no native time in memory`);
    return new Map();
  }
  const run = spawnSync(memoryBench, ['--benchmark_format=json', '--benchmark_repetitions=5',
    '--benchmark_report_aggregates_only=true'], {
    env: { ...process.env, FAX2GIF_BENCH_FILES: files.map(([, path]) => path).join(':') },
    encoding: 'utf8',
  });
  if (run.status !== 0) throw new Error(`${memoryBench}: ${run.stderr}`);
  const times = new Map();
  for (const b of JSON.parse(run.stdout).benchmarks)
    if (b.aggregate_name === 'median') times.set(b.run_name.replace(/^convert_in_memory\//, ''), b.real_time);
  return times;
}

const files = inputs();
const native = inMemory(files);
const rows = [];
for (const [label, path] of files) {
  const bytes = readFileSync(path);
  let start = performance.now();
  const converter = await createConverter();
  const load = performance.now() - start;
  start = performance.now();
  const pages = converter.convert(bytes).length;
  const first = performance.now() - start;
  const wasm = median(20, () => converter.convert(bytes));
  const program = median(20, () => runProgram(path));
  const peer = median(5, () => utifAndGifenc(bytes));
  rows.push({ label, pages, load, first, wasm, memory: native.get(path), program, peer });
}

const ms = (t) => (t === undefined ? '-' : `${t.toFixed(1)} ms`);
const ratio = (a, b, digits) => (a === undefined || b === undefined ? '-' : (a / b).toFixed(digits));
console.log(`\nnode ${process.version}; medians. The package and the library convert in memory, the program`);
console.log('writes its files; all three make full-size and small GIFs, utif2 + gifenc full-size only.\n');
console.log('| file | pages | wasm in Node | native, in memory | native program | utif2 + gifenc | wasm / native | utif2 + gifenc / wasm | first call: load + convert |');
console.log('| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |');
for (const r of rows)
  console.log(`| ${r.label} | ${r.pages} | ${ms(r.wasm)} | ${ms(r.memory)} | ${ms(r.program)} | ${ms(r.peer)} | ${ratio(r.wasm, r.memory, 2)} | ${ratio(r.peer, r.wasm, 1)} | ${ms(r.load)} + ${ms(r.first)} |`);
