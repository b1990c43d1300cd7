// The CommonJS entry: the same converter and the same fax2gif.wasm as the
// ES module, which it loads on the first call.
'use strict';

let loaded = null;

async function createConverter(options) {
  loaded ??= import('./fax2gif.mjs');
  return (await loaded).createConverter(options);
}

module.exports = { createConverter };
