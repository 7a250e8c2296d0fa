// The history's pictures kept by the host (bridge/pictures.js), beside web storage, which
// holds only as many as its quota allows: each new picture is kept, a removed or cleared
// entry leaves the library too, and entering the main screen brings back the newest
// HISTORY_LIMIT whole, also those web storage could not hold. A history stored before
// pictures were kept is taken over into the library then. Knows nothing of the sidebar;
// history.js joins them.
import { clearPictures, keepPicture, listPictures, readPicture, removePicture } from './bridge/pictures.js';
import { dataUrlBytes } from './picture-file.js';
import { pictureDataUrl } from './data-url.js';
import { setStatusError } from './status.js';

// Entry → the promise of its kept record's id (null when keeping failed).
const keptIds = new WeakMap();
// Keeps still under way: a clear waits for them, so none lands after it.
const pending = new Set();

const keyOf = (entry) => `${entry.ts}\u0000${entry.prompt}`;
const mimeOf = (dataUrl) => dataUrl.slice('data:'.length, dataUrl.indexOf(';'));

// Keeps the entry's picture. A failure is said in the status line: the picture then lives
// only as long as web storage can hold it.
export function keepEntry(entry, model = null) {
  const bytes = dataUrlBytes(entry.dataUrl);
  const id = keepPicture(bytes, { prompt: entry.prompt, model, ts: entry.ts, mime: mimeOf(entry.dataUrl) }).then(
    (record) => record.id,
    (error) => {
      setStatusError('Obrázek se nepodařilo uložit do knihovny: ' + error);
      return null;
    },
  );
  keptIds.set(entry, id);
  pending.add(id);
  id.finally(() => pending.delete(id));
  return id;
}

// Removes the entry's picture from the library (once its keep has ended).
export async function forgetEntry(entry) {
  const id = await keptIds.get(entry);
  if (!id) return;
  await removePicture(id).catch((error) => setStatusError('Obrázek se nepodařilo odebrat z knihovny: ' + error));
}

// Removes every kept picture but the starred ones.
export async function forgetAll() {
  await Promise.all([...pending]);
  await clearPictures().catch((error) => setStatusError('Knihovnu obrázků se nepodařilo vymazat: ' + error));
}

// The entries the sidebar lacks, read back from the library: of the newest `limit` kept
// pictures, those not among `entries` (matched by time and prompt), each as
// {prompt, dataUrl, ts}; a picture that cannot be read back (damaged, removed by hand) is
// left out. Entries not kept yet (a history stored before pictures were kept) are kept
// first, unless they are older than every one of the newest `limit` kept: those the limit
// gave up, or the user removed. Resolves with [] when the library cannot be reached.
export async function restoreKept(entries, limit) {
  let page;
  try {
    page = await listPictures(0, limit);
  } catch {
    return [];
  }
  const byKey = new Map(page.pictures.map((record) => [keyOf(record), record]));
  const oldest = page.pictures.length < limit ? -Infinity : page.pictures[page.pictures.length - 1].ts;
  const shown = new Set();
  for (const entry of entries) {
    const record = byKey.get(keyOf(entry));
    if (record) {
      keptIds.set(entry, Promise.resolve(record.id));
      shown.add(record.id);
    } else if (!keptIds.has(entry) && entry.ts >= oldest) {
      keepEntry(entry);
    }
  }
  const missing = page.pictures.filter((record) => !shown.has(record.id) && !record.damaged);
  const restored = await Promise.all(
    missing.map(async (record) => {
      try {
        const { mime, base64 } = await readPicture(record.id);
        const dataUrl = pictureDataUrl(mime, base64);
        if (dataUrl === null) return null;
        const entry = { prompt: record.prompt, dataUrl, ts: record.ts };
        keptIds.set(entry, Promise.resolve(record.id));
        return entry;
      } catch {
        return null;
      }
    }),
  );
  return restored.filter((entry) => entry !== null);
}
