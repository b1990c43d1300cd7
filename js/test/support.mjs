// What the package's tests share: the project's folders, the corpus, and
// the native program as the judge of every byte and every failure.
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

export const top = resolve(new URL('../..', import.meta.url).pathname);
export const example = readFileSync(join(top, 'examples/fax.tif'));

// The corpus folder, or null with the reason the tests print when skipping.
export function corpus() {
  const dir = process.env.FAX_CORPUS ?? resolve(top, '../shared/corpus');
  return existsSync(dir) ? dir : null;
}

export function tiffFiles(dir) {
  return readdirSync(dir).filter((f) => /\.tiff?$/i.test(f)).sort().map((f) => join(dir, f));
}

// The native program: $FAX2GIF_PROGRAM, or build/fax2gif at the top.
export const program = resolve(process.env.FAX2GIF_PROGRAM ?? join(top, 'build/fax2gif'));
export const haveProgram = existsSync(program);
export const noProgram = haveProgram ? false : `${program} is missing (build the program, or set FAX2GIF_PROGRAM)`;

export function temporaryFolder() {
  return mkdtempSync(join(tmpdir(), 'fax2gif-js-'));
}

// Runs the program on the bytes with the OUTPUT pattern inside a new
// folder. Answers { files: Map name -> bytes } or { failure: { name, message } }
// from the two lines of its report.
export function runProgram(tiff, pattern = 'out.gif') {
  const dir = temporaryFolder();
  try {
    writeFileSync(join(dir, 'input.tif'), tiff);
    const run = spawnSync(program, ['input.tif', pattern], { cwd: dir });
    if (run.error) throw run.error;
    if (run.status === 0) {
      const files = new Map();
      for (const name of readdirSync(dir).filter((f) => f !== 'input.tif').sort())
        files.set(name, readFileSync(join(dir, name)));
      return { files };
    }
    const [first, message] = run.stdout.toString('utf8').split('\n');
    const name = /^Exception (\S+) in Modul /.exec(first)?.[1];
    if (run.status !== 1 || !name) throw new Error(`${program} ended with ${run.status}: ${run.stdout}${run.stderr}`);
    return { failure: { name, message } };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// The same answer from the package: the files its pages name, or its failure.
export function runPackage(converter, tiff, pattern = 'out.gif') {
  try {
    const files = new Map();
    for (const { full, small } of converter.convert(tiff, { pattern })) {
      files.set(full.name, Buffer.from(full.gif));
      files.set(small.name, Buffer.from(small.gif));
    }
    return { files: new Map([...files].sort(([a], [b]) => (a < b ? -1 : 1))) };
  } catch (error) {
    if (!(error instanceof Error) || error.constructor !== Error) throw error;
    return { failure: { name: error.name, message: error.message } };
  }
}

export function npm(args, options = {}) {
  return execFileSync('npm', args, { encoding: 'utf8', ...options });
}
