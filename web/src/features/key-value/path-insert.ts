// Ctrl+O in the console: a chosen file path put into the command line as one
// word. The back end splits lines by the Windows rules for program arguments
// (double quotes group, single quotes are ordinary characters), so a path with
// a blank is wrapped in double quotes and a double quote inside it escaped,
// with the backslashes before it doubled, so that it reads back unchanged.

const BLANK = /[ \t\n\r\0]/;

/** One word that the console's splitter reads back as exactly `path`. */
export function consoleWord(path: string): string {
  if (path !== "" && !BLANK.test(path) && !path.includes('"')) return path;
  let out = '"';
  let slashes = 0;
  for (const c of path) {
    if (c === "\\") {
      slashes++;
      continue;
    }
    if (c === '"') out += "\\".repeat(slashes * 2 + 1) + '"';
    else out += "\\".repeat(slashes) + c;
    slashes = 0;
  }
  // Backslashes before the closing quote would escape it.
  return `${out}${"\\".repeat(slashes * 2)}"`;
}

export interface Inserted { text: string; caret: number }

/** The word replaces the selection, after a blank unless one is already before the caret. */
export function insertPath(text: string, start: number, end: number, path: string): Inserted {
  const before = text.slice(0, start);
  const lead = before === "" || /\s$/.test(before) ? "" : " ";
  const word = lead + consoleWord(path);
  return { text: before + word + text.slice(end), caret: start + word.length };
}
