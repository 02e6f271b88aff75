// Reads the files of a .zip archive with fflate. Folders inside the archive are kept in the
// names, with `/` between them whichever way the archive wrote them; faults are thrown as
// Errors whose message says what is wrong with the archive.
import { unzipSync } from './fflate.js';

// No band comes near these; an archive that would unpack to more is refused before unpacking.
export const MOST_UNPACKED_BYTES = 64 << 20;
export const MOST_ENTRIES = 10000;

const STORED = 0;
const DEFLATED = 8;

export async function unzip(bytes, mostBytes = MOST_UNPACKED_BYTES) {
  const sizes = new Map();
  let total = 0;
  let current = null;
  // fflate asks about each entry before it unpacks it: the limits are kept there.
  const filter = ({ name, originalSize, compression }) => {
    current = name;
    if (sizes.size >= MOST_ENTRIES) throw new Limit(`it holds more than ${MOST_ENTRIES} files`);
    if (name.endsWith('/') || name.endsWith('\\')) return false;  // a folder
    if (compression !== STORED && compression !== DEFLATED)
      throw new Limit(`${name} is packed in a way not read here`);
    total += originalSize;
    if (total > mostBytes) throw new Limit(`it unpacks to more than ${mostBytes >> 20} MiB`);
    sizes.set(name, originalSize);
    return true;
  };
  let files;
  try {
    files = unzipSync(bytes, { filter });
  } catch (e) {
    if (e instanceof Limit) throw new Error(e.message);
    if (current === null) throw new Error('it is not a .zip archive');
    throw new Error(`${current} is damaged (or encrypted)`);
  }
  return Object.entries(files).map(([name, data]) => {
    if (data.length !== sizes.get(name)) throw new Error(`${name} is cut short`);
    return { name: name.replaceAll('\\', '/'), bytes: data };
  });
}

class Limit extends Error {}
