// What an error text says to a person first. The back end's texts stay as
// they are (they are the commands' replies); a text that carries a server's
// structured report is shown by the server's own message, with the whole text
// kept behind it as the details:
// - PostgreSQL's error fields, "Severity: FATAL, Code: 28P01, Message: …, File: …"
//   (optionally after "IO error: " or another prefix of the client);
// - a Redis pipeline's failures, "Error: Pipeline failure: [(Index 1, error: ResponseError: …)]".
// Any other text is its own message.

export interface ErrorParts {
  message: string;
  /** The whole text, when the message leaves part of it out. */
  details: string | null;
}

// The labels of PostgreSQL's error fields, as the client renders them.
const PG_LABELS = [
  "Severity", "Code", "Message", "Detail", "Hint", "Position", "InternalPosition", "InternalQuery", "Where",
  "Schema", "Table", "Column", "Data type", "Constraint", "File", "Line", "Routine", "Unknown",
];
const PG_FIELD = new RegExp(`(?:^|, )(${PG_LABELS.map((l) => l.replace(" ", "\\s")).join("|")}): `, "g");

/** The fields of a PostgreSQL error text in their order, or null when the text is not one. */
export function pgErrorFields(text: string): { label: string; value: string }[] | null {
  const start = text.indexOf("Severity: ");
  if (start < 0) return null;
  const body = text.slice(start);
  const marks = [...body.matchAll(PG_FIELD)];
  if (marks.length === 0 || marks[0]!.index !== 0) return null;
  const fields = marks.map((m, i) => {
    const from = m.index! + m[0].length;
    const to = i + 1 < marks.length ? marks[i + 1]!.index! : body.length;
    return { label: m[1]!, value: body.slice(from, to) };
  });
  return fields.some((f) => f.label === "Message") ? fields : null;
}

const PIPELINE = /^(?:Error: )?Pipeline failures?: \[(.*)\]$/s;
const PIPELINE_ITEM = /\(Index \d+, error: (?:[A-Za-z]+: )?(.*?)\)(?=, \(Index \d+, error: |$)/gs;

/** The server's messages of a Redis pipeline failure, or null when the text is not one. */
export function pipelineMessages(text: string): string[] | null {
  const whole = PIPELINE.exec(text.trim());
  if (!whole) return null;
  const messages = [...whole[1]!.matchAll(PIPELINE_ITEM)].map((m) => m[1]!.trim()).filter((m) => m !== "");
  return messages.length ? messages : null;
}

export function errorParts(text: string): ErrorParts {
  const fields = pgErrorFields(text);
  if (fields) {
    const get = (label: string) => fields.find((f) => f.label === label)?.value;
    const message = [get("Message"), get("Detail"), get("Hint")].filter((v): v is string => Boolean(v)).join("\n");
    return { message, details: text };
  }
  const pipeline = pipelineMessages(text);
  if (pipeline) return { message: pipeline.join("\n"), details: text };
  return { message: text, details: null };
}
