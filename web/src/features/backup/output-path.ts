// Where the dump goes: the path text of the form (or the default path), with
// "{name}" and "{datetime}" filled in. A leading "~" is sent as is; the back
// end puts the user's home folder there. The extension (`suffix`) follows the
// dump's format (dumpSuffix in config.ts).
export type Separator = "/" | "\\";

const FILE_PATTERN = "{name}_{datetime}.";

export const filePattern = (suffix: string, separator: Separator): string => separator + FILE_PATTERN + suffix;

export const defaultPath = (suffix: string, separator: Separator): string => `~${separator}Downloads` + filePattern(suffix, separator);

/** The chosen folder followed by the file pattern, without doubling a separator the folder already ends with. */
export function pathInDirectory(directory: string, suffix: string, separator: Separator): string {
  const folder = directory.endsWith("/") || directory.endsWith("\\") ? directory.slice(0, -1) : directory;
  return folder + filePattern(suffix, separator);
}

/**
 * A path that ends with the page's own file pattern takes the new format's
 * extension with it; a file name the user wrote is left as it is.
 */
export function followSuffix(path: string, from: string, to: string): string {
  const pattern = FILE_PATTERN + from;
  return from !== to && path.endsWith(pattern) ? path.slice(0, -from.length) + to : path;
}

const two = (n: number) => String(n).padStart(2, "0");

/** Local time as YYYYMMDD_HHMMSS. */
export function datetimeStamp(now: Date): string {
  return `${now.getFullYear()}${two(now.getMonth() + 1)}${two(now.getDate())}_${two(now.getHours())}${two(now.getMinutes())}${two(now.getSeconds())}`;
}

// Characters that no file name may hold on the systems the dump may be read on:
// both path separators, the ones Windows reserves, and control characters.
const NOT_IN_FILE_NAMES = /[/\\:*?"<>|\u0000-\u001f\u007f]/g;

/**
 * A connection name as one file-name piece: separators and characters not
 * allowed in file names become "_", and a name of dots alone ("." or "..")
 * becomes underscores, so a name can never lead the dump into another folder.
 */
export function fileNamePart(name: string): string {
  const replaced = name.replace(NOT_IN_FILE_NAMES, "_");
  return /^\.+$/.test(replaced) ? "_".repeat(replaced.length) : replaced;
}

/** The path sent with the run: every placeholder filled in, then trimmed. */
export function outputPath(text: string, fallback: string, connectionName: string, now: Date): string {
  const pattern = text === "" ? fallback : text;
  const name = fileNamePart(connectionName);
  const datetime = datetimeStamp(now);
  return pattern.replaceAll("{name}", () => name).replaceAll("{datetime}", () => datetime).trim();
}
