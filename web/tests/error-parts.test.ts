import { describe, expect, it } from "vitest";
import { errorParts, pgErrorFields, pipelineMessages } from "../src/shared/ui/error-parts";

const wrongPassword = 'Severity: FATAL, Code: 28P01, Message: password authentication failed for user "velmorine", File: auth.c, Line: 334, Routine: auth_failed';

describe("error texts as a person reads them", () => {
  it.each<[string, string]>([
    [wrongPassword, 'password authentication failed for user "velmorine"'],
    // a message holding ", " and a colon, with a detail and a hint after it
    ["Severity: ERROR, Code: 23505, Message: duplicate key value violates unique constraint \"t_pkey\", Detail: Key (id)=(1) already exists., Constraint: t_pkey, File: nbtinsert.c",
      'duplicate key value violates unique constraint "t_pkey"\nKey (id)=(1) already exists.'],
    ["Severity: ERROR, Code: 42601, Message: syntax error at or near \"selec\", Position: 1, Hint: x, y: z",
      'syntax error at or near "selec"\nx, y: z'],
    ["Error: Pipeline failure: [(Index 1, error: ResponseError: ERR unknown command 'foo', with args beginning with: )]",
      "ERR unknown command 'foo', with args beginning with:"],
    ["Error: Pipeline failures: [(Index 0, error: ResponseError: ERR DB index is out of range), (Index 1, error: ResponseError: ERR wrong number)]",
      "ERR DB index is out of range\nERR wrong number"],
    ["Connection refused (os error 111)", "Connection refused (os error 111)"],
    ["Code: 42, Message: not a PostgreSQL text", "Code: 42, Message: not a PostgreSQL text"],
    ["", ""],
  ])("%s", (text, message) => {
    const parts = errorParts(text);
    expect(parts.message).toBe(message);
    // the whole text stays behind a message that leaves part of it out
    expect(parts.details).toBe(message === text ? null : text);
  });

  it("reads every PostgreSQL field in order", () => {
    expect(pgErrorFields(wrongPassword)?.map((f) => f.label)).toEqual(["Severity", "Code", "Message", "File", "Line", "Routine"]);
    expect(pgErrorFields("IO error: early eof")).toBeNull();
  });

  it("a pipeline text without an item is not taken apart", () => {
    expect(pipelineMessages("Error: Pipeline failure: []")).toBeNull();
  });
});
