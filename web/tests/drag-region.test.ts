// Which presses start a window move: the decision over a page's element tree.
import { describe, expect, it } from "vitest";
import { startsDrag } from "../src/shared/ui/drag-region";

/** Just what startsDrag reads of an element: its mark, whether it is interactive, its parent. */
interface Node { tag: string; mark?: string; role?: string; parent?: Node }
function element(node: Node): Element {
  const interactive = ["a", "button", "input", "select", "textarea", "label", "summary"].includes(node.tag) || node.role === "button";
  return {
    getAttribute: (name: string) => (name === "data-drag-region" ? node.mark ?? null : null),
    matches: () => interactive,
    get parentElement() { return node.parent ? element(node.parent) : null; },
  } as unknown as Element;
}

const body: Node = { tag: "main" };
const emptyState: Node = { tag: "div", parent: body };
const logo: Node = { tag: "img", mark: "", parent: emptyState };
const header: Node = { tag: "header", mark: "" };
const left: Node = { tag: "div", mark: "deep", parent: header };
const icon: Node = { tag: "img", parent: left };
const title: Node = { tag: "div", parent: header };
const pageButton: Node = { tag: "button", parent: header };
const buttonInLeft: Node = { tag: "button", parent: left };
const markedButton: Node = { tag: "button", mark: "", parent: left };
const backdrop: Node = { tag: "div", mark: "" };
const box: Node = { tag: "div", parent: backdrop };

describe("drag regions", () => {
  it.each<[string, Node, boolean]>([
    ["the page body", body, false],
    ["the empty state around the logo", emptyState, false],
    ["the logo itself", logo, true],
    ["the title bar itself", header, true],
    ["the title bar's left part", left, true],
    ["anything inside the left part", icon, true],
    ["the title text (inside a shallow region)", title, false],
    ["a page button in the title bar", pageButton, false],
    ["a button inside the deep left part", buttonInLeft, false],
    ["a button marked itself", markedButton, true],
    ["the message box's backdrop", backdrop, true],
    ["the message box on it", box, false],
  ])("%s", (_name, node, expected) => {
    expect(startsDrag(element(node))).toBe(expected);
  });
});
