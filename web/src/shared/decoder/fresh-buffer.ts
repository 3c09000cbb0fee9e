// A large reply is copied into the page in steps between its frames. The
// buffer it goes into is made here, on the decoder's thread: making a buffer
// of tens of megabytes zeroes it, or leaves its memory to be found page by
// page on first touch, and either held the page's thread for up to a quarter
// of a second. Every page of the buffer is touched here, so the copy on the
// page's thread runs at the pace of memory.
const PAGE = 4096;

export function freshBuffer(size: number): ArrayBuffer {
  if (!Number.isSafeInteger(size) || size < 0) throw new RangeError(`no buffer of ${String(size)} bytes`);
  const buffer = new ArrayBuffer(size);
  const bytes = new Uint8Array(buffer);
  for (let at = 0; at < size; at += PAGE) bytes[at] = 0;
  return buffer;
}
