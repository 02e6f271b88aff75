// Reads the files of a .zip archive (stored or deflated entries) with the browser's own
// decompression. Folders inside the archive are kept in the names; faults are thrown as Errors
// whose message says what is wrong with the archive.
const END_SIGNATURE = 0x06054b50;
const ENTRY_SIGNATURE = 0x02014b50;
const LOCAL_SIGNATURE = 0x04034b50;
// No band comes near this; an archive that would unpack to more is refused.
export const MOST_UNPACKED_BYTES = 64 << 20;

export async function unzip(bytes, mostBytes = MOST_UNPACKED_BYTES) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const end = findEnd(view);
  const count = view.getUint16(end + 10, true);
  let at = view.getUint32(end + 16, true);
  const files = [];
  let total = 0;
  for (let i = 0; i < count; ++i) {
    if (at + 46 > view.byteLength || view.getUint32(at, true) !== ENTRY_SIGNATURE)
      throw new Error('its table of contents is damaged');
    const flags = view.getUint16(at + 8, true);
    const method = view.getUint16(at + 10, true);
    const packed = view.getUint32(at + 20, true);
    const size = view.getUint32(at + 24, true);
    const nameLength = view.getUint16(at + 28, true);
    const skip = nameLength + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
    const local = view.getUint32(at + 42, true);
    const name = new TextDecoder().decode(bytes.subarray(at + 46, at + 46 + nameLength));
    at += 46 + skip;
    if (name.endsWith('/')) continue;  // a folder
    if (flags & 1) throw new Error(`${name} is encrypted`);
    if (method !== 0 && method !== 8) throw new Error(`${name} is packed in a way not read here`);
    total += size;
    if (total > mostBytes) throw new Error(`it unpacks to more than ${mostBytes >> 20} MiB`);
    files.push({ name, bytes: await entryBytes(bytes, view, local, method, packed, size, name) });
  }
  return files;
}

function findEnd(view) {
  const last = Math.max(0, view.byteLength - 22 - 65535);
  for (let at = view.byteLength - 22; at >= last; --at)
    if (view.getUint32(at, true) === END_SIGNATURE) return at;
  throw new Error('it is not a .zip archive');
}

async function entryBytes(bytes, view, local, method, packed, size, name) {
  if (local + 30 > view.byteLength || view.getUint32(local, true) !== LOCAL_SIGNATURE)
    throw new Error(`${name} is damaged`);
  const start = local + 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
  if (start + packed > bytes.byteLength) throw new Error(`${name} is cut short`);
  const data = bytes.subarray(start, start + packed);
  if (method === 0) return data.slice();
  const out = new Uint8Array(size);
  let filled = 0;
  const stream = new Blob([data]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
  try {
    for await (const chunk of stream) {
      if (filled + chunk.length > size) throw new Error(`${name} is larger than it says`);
      out.set(chunk, filled);
      filled += chunk.length;
    }
  } catch (e) {
    throw new Error(e.message.startsWith(name) ? e.message : `${name} is damaged`);
  }
  if (filled !== size) throw new Error(`${name} is cut short`);
  return out;
}
