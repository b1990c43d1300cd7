// The demo page: a dropped or opened fax TIFF is converted in the package's
// Worker, and every page is shown from its GIF, with the small GIFs as
// thumbnails that lead to their pages and a download link for each page.
const worker = new Worker(new URL('../worker.mjs', import.meta.url), { type: 'module' });
const waiting = new Map();
let nextId = 1;
let shownUrls = [];

worker.onmessage = ({ data }) => {
  waiting.get(data.id)?.(data);
  waiting.delete(data.id);
};

function convert(tiff, pattern) {
  const id = nextId++;
  return new Promise((resolve) => {
    waiting.set(id, resolve);
    worker.postMessage({ id, tiff, pattern }, [tiff]);
  });
}

const $ = (id) => document.getElementById(id);

function element(name, properties, ...children) {
  const node = Object.assign(document.createElement(name), properties);
  node.append(...children);
  return node;
}

function gifUrl(gif) {
  const url = URL.createObjectURL(new Blob([gif], { type: 'image/gif' }));
  shownUrls.push(url);
  return url;
}

function clear() {
  for (const url of shownUrls) URL.revokeObjectURL(url);
  shownUrls = [];
  $('pages').replaceChildren();
  $('thumbnails').replaceChildren();
  $('report').hidden = true;
}

function show(pages) {
  for (const { page, full, small } of pages) {
    const fullUrl = gifUrl(full.gif);
    $('pages').append(element('figure', { id: `page-${page}` },
      element('figcaption', {}, `Page ${page} of ${pages.length} `,
        element('a', { href: fullUrl, download: full.name, className: 'download' }, `download ${full.name}`)),
      element('img', { src: fullUrl, alt: `Page ${page}`, className: 'page' })));
    $('thumbnails').append(element('a', { href: `#page-${page}` },
      element('img', { src: gifUrl(small.gif), alt: `Page ${page}, small`, className: 'thumbnail' }), `${page}`));
  }
}

// The report as the program prints it, less the code address, which only
// the program's own run has.
function showFailure({ name, message }) {
  $('report').textContent = `Exception ${name}\n${message}`;
  $('report').hidden = false;
}

async function open(file) {
  clear();
  $('status').textContent = `Converting ${file.name}…`;
  const started = performance.now();
  const pattern = file.name.replace(/\.[^.]*$/, '') + '.gif';
  const answer = await convert(await file.arrayBuffer(), pattern);
  if (answer.error) {
    showFailure(answer.error);
    $('status').textContent = `${file.name} could not be converted`;
    return;
  }
  show(answer.pages);
  const ms = Math.round(performance.now() - started);
  const count = answer.pages.length;
  $('status').textContent = `${file.name}: ${count} page${count === 1 ? '' : 's'} in ${ms} ms`;
}

$('file').addEventListener('change', () => $('file').files[0] && open($('file').files[0]));
const drop = $('drop');
drop.addEventListener('dragover', (event) => { event.preventDefault(); drop.classList.add('over'); });
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (event) => {
  event.preventDefault();
  drop.classList.remove('over');
  if (event.dataTransfer.files[0]) open(event.dataTransfer.files[0]);
});

