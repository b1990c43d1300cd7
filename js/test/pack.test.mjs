import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, test } from 'node:test';

import { createConverter } from '../fax2gif.mjs';
import { example, npm, runPackage, temporaryFolder, top } from './support.mjs';

const work = temporaryFolder();
after(() => rmSync(work, { recursive: true, force: true }));
const offline = ['--offline', '--no-audit', '--no-fund', '--ignore-scripts', `--cache=${join(work, 'cache')}`];

test('the packed package installs into an empty folder without the network and converts', async () => {
  const [packed] = JSON.parse(npm(['pack', '--json', `--pack-destination=${work}`, ...offline], { cwd: join(top, 'js') }));
  assert.deepEqual(packed.files.map((f) => f.path).sort(), [
    'LICENSE', 'README.md', 'fax2gif.cjs', 'fax2gif.d.ts', 'fax2gif.mjs', 'fax2gif.wasm',
    'package.json', 'worker.d.ts', 'worker.mjs',
  ]);
  const manifest = JSON.parse(readFileSync(join(top, 'js/package.json')));
  assert.equal(manifest.dependencies, undefined);
  for (const hook of ['preinstall', 'install', 'postinstall', 'prepare']) assert.equal(manifest.scripts?.[hook], undefined, hook);

  const app = join(work, 'app');
  npm(['init', '-y'], { cwd: (execFileSync('mkdir', [app]), app) });
  npm(['install', join(work, packed.filename), ...offline], { cwd: app });
  writeFileSync(join(app, 'fax.tif'), example);
  // Both entries, by the package's name, as an application uses them.
  const script = `
    const { readFileSync } = require('node:fs');
    const tiff = readFileSync('fax.tif');
    const sizes = async (load) => (await load()).convert(tiff).map((p) => [p.full.name, p.full.gif.length, p.small.name, p.small.gif.length]);
    (async () => {
      const required = await sizes(require('fax2gif').createConverter);
      const imported = await sizes((await import('fax2gif')).createConverter);
      console.log(JSON.stringify({ required, imported }));
    })();`;
  const answer = JSON.parse(execFileSync(process.execPath, ['-e', script], { cwd: app, encoding: 'utf8' }));
  const own = (await createConverter()).convert(example, { pattern: 'fax.gif' });
  const sizes = own.map((p) => [p.full.name, p.full.gif.length, p.small.name, p.small.gif.length]);
  assert.deepEqual(answer, { required: sizes, imported: sizes });
  assert.equal(runPackage(await createConverter(), example).files.size, 6);
});
