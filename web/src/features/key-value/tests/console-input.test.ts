import { describe, expect, it } from "vitest";
import { addLine, emptyHistory, newer, older, stopBrowsing } from "../console-history";
import { consoleWord, insertPath } from "../path-insert";

// The back end's splitter, as the console's commands are split (double quotes
// group, backslash runs before a quote halve, two quotes inside a quoted
// stretch give one): the inserted word must come back as the path.
function split(line: string): string[] {
  const words: string[] = [];
  let word = "";
  let quoting = false;
  let started = false;
  for (let i = 0; i < line.length;) {
    const c = line[i]!;
    if (c === "\\") {
      let run = 0;
      while (line[i + run] === "\\") run++;
      if (line[i + run] === '"') {
        word += "\\".repeat(Math.floor(run / 2));
        i += run;
        if (run % 2 === 1) { word += '"'; i++; }
      } else { word += "\\".repeat(run); i += run; }
      started = true;
      continue;
    }
    if (c === '"') {
      if (quoting && line[i + 1] === '"') { word += '"'; i += 2; continue; }
      quoting = !quoting; i++; started = true; continue;
    }
    if (!quoting && /[ \t\n\r\0]/.test(c)) { if (word) words.push(word); word = ""; started = false; i++; continue; }
    word += c; started = true; i++;
  }
  if (started && word) words.push(word);
  return words;
}

describe("console path insertion", () => {
  it.each([
    ["/tmp/a.txt", "/tmp/a.txt"],
    ["C:\\My Files\\a.txt", '"C:\\My Files\\a.txt"'],
    ['/tmp/say "hi".txt', '"/tmp/say \\"hi\\".txt"'],
    ['/tmp/q"x', '"/tmp/q\\"x"'],
    ["/tmp/it's here", "\"/tmp/it's here\""],
    ["C:\\dir with blank\\", '"C:\\dir with blank\\\\"'],
    ['a\\"b', '"a\\\\\\"b"'],
  ])("%s becomes %s and splits back to itself", (path, word) => {
    expect(consoleWord(path)).toBe(word);
    expect(split(`set k from ${consoleWord(path)}`)).toEqual(["set", "k", "from", path]);
  });

  it("puts a blank before the word unless the caret follows one, replacing the selection", () => {
    expect(insertPath("set k from", 10, 10, "/a b")).toEqual({ text: 'set k from "/a b"', caret: 17 });
    expect(insertPath("set k from ", 11, 11, "/a")).toEqual({ text: "set k from /a", caret: 13 });
    expect(insertPath("", 0, 0, "/a")).toEqual({ text: "/a", caret: 2 });
    expect(insertPath("get OLD tail", 4, 7, "/new")).toEqual({ text: "get /new tail", caret: 8 });
  });
});

describe("console history", () => {
  it("keeps distinct lines, newest last, and browses with the arrows", () => {
    let h = emptyHistory();
    for (const line of ["get a", "get b", "get a"]) h = addLine(h, line);
    expect(h.lines).toEqual(["get b", "get a"]);
    expect(newer(h)).toBeNull(); // arrow down without browsing leaves the input empty
    const up1 = older(h)!;
    expect(up1.input).toBe("get a");
    const up2 = older(up1.history)!;
    expect(up2.input).toBe("get b");
    expect(older(up2.history)!.input).toBe("get b"); // stays at the oldest
    const down = newer(up2.history)!;
    expect(down.input).toBe("get a");
    const past = newer(down.history)!;
    expect(past).toEqual({ history: { lines: h.lines, at: null }, input: "" });
    expect(stopBrowsing(up1.history).at).toBeNull();
    expect(older(emptyHistory())).toBeNull();
  });
});
