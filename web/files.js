// Files the user gives the page, by drag-and-drop or the pickers: a song, a band (a layout and
// its pictures, as loose files, a folder or a .zip archive) and soundfonts. The program sees the
// band in one folder under the files' own names; as on DOS, where names are not case-sensitive,
// a layout may name a picture in capitals or in small letters whichever way the file is named.
import { DEFAULT_LAYOUT, MOST_FILE_BYTES } from './constants.js';
import { unzip } from './zip.js';

const extension = (name) => {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
};
export const isSong = (name) => ['mid', 'midi', 'smf', 'kar', 'rmi'].includes(extension(name));
export const isSoundfont = (name) => extension(name) === 'sf2' || extension(name) === 'sf3';
export const isLayout = (name) => extension(name) === 'stg';

// The file's own name, without the folders it came in.
export function bareName(path) {
  const name = path.slice(path.lastIndexOf('/') + 1);
  return name === '.' || name === '..' ? '' : name;
}

// What a drop or a pick holds: { songs, band, soundfonts, faults }, each file as
// { name, bytes }; `band` has the band's files (those of .zip archives unpacked).
export async function sortFiles(files) {
  const out = { songs: [], band: [], soundfonts: [], faults: [] };
  for (const { path, file } of files) {
    const name = bareName(path);
    if (name === '') continue;
    if (file.size > MOST_FILE_BYTES) {
      out.faults.push(`${name}: larger than ${MOST_FILE_BYTES >> 20} MiB, not taken`);
      continue;
    }
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (e) {
      out.faults.push(`${name}: could not be read (${e.message})`);
      continue;
    }
    if (extension(name) === 'zip') {
      try {
        for (const entry of await unzip(bytes)) {
          const inner = bareName(entry.name);
          if (inner !== '') sortOne(out, inner, entry.bytes);
        }
      } catch (e) {
        out.faults.push(`${name}: ${e.message}`);
      }
      continue;
    }
    sortOne(out, name, bytes);
  }
  return out;
}

function sortOne(out, name, bytes) {
  if (isSong(name)) out.songs.push({ name, bytes });
  else if (isSoundfont(name)) out.soundfonts.push({ name, bytes });
  else out.band.push({ name, bytes });
}

// The files of a drop, folders walked through.
export async function droppedFiles(dataTransfer) {
  const entries = [...dataTransfer.items].map((item) => item.webkitGetAsEntry?.()).filter(Boolean);
  if (entries.length === 0) return [...dataTransfer.files].map((file) => ({ path: file.name, file }));
  const files = [];
  for (const entry of entries) await walk(entry, files);
  return files;
}

async function walk(entry, files) {
  if (entry.isFile) {
    const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
    files.push({ path: entry.fullPath || entry.name, file });
    return;
  }
  const reader = entry.createReader();
  for (;;) {
    const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
    if (batch.length === 0) return;
    for (const child of batch) await walk(child, files);
  }
}

// The files of a picker (with folders, for a folder picker).
export const pickedFiles = (input) =>
  [...input.files].map((file) => ({ path: file.webkitRelativePath || file.name, file }));

// The band's files for the program's folder: each under its own name and, where no file has
// that name, under its name in capitals and in small letters.
export function bandFolder(band) {
  const folder = new Map(band);
  for (const name of band.keys())
    for (const variant of [name.toUpperCase(), name.toLowerCase()])
      if (!folder.has(variant)) folder.set(variant, band.get(name));
  return folder;
}

// The layout the program is given: the program's own default when the band has one, else the
// first layout by name; null for none.
export function chooseLayout(band) {
  const layouts = [...band.keys()].filter(isLayout).sort();
  if (layouts.length === 0 || band.has(DEFAULT_LAYOUT)) return null;
  return layouts[0];
}
