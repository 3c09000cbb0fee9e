// Whose key it is: the combination names, and the decision over a page's
// element tree (a sidebar, a shown and a hidden tab, a dialog).
import { describe, expect, it } from "vitest";
import { keyBelongsTo, keyCombination } from "../src/shared/ui/view-keys";

describe("key combinations", () => {
  const press = (key: string, mods: Partial<Record<"ctrlKey" | "metaKey" | "altKey" | "shiftKey", boolean>> = {}) =>
    ({ key, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...mods });
  it.each<[string, ReturnType<typeof press>, boolean, string]>([
    ["a letter with Ctrl", press("f", { ctrlKey: true }), false, "Ctrl+F"],
    ["Shift makes another combination", press("F", { ctrlKey: true, shiftKey: true }), false, "Ctrl+Shift+F"],
    ["Ctrl+Shift+R", press("R", { ctrlKey: true, shiftKey: true }), false, "Ctrl+Shift+R"],
    ["modifiers in a fixed order", press("Enter", { shiftKey: true, altKey: true, ctrlKey: true }), false, "Ctrl+Alt+Shift+Enter"],
    ["named keys keep their name", press("ArrowLeft", { ctrlKey: true }), false, "Ctrl+ArrowLeft"],
    ["a plain space", press(" "), false, " "],
    ["Command is Ctrl on macOS", press("r", { metaKey: true }), true, "Ctrl+R"],
    ["the Control key of macOS is not", press("r", { ctrlKey: true }), true, "Control+R"],
    ["the system key elsewhere is not", press("r", { metaKey: true }), false, "Meta+R"],
  ])("%s", (_name, e, mac, expected) => {
    expect(keyCombination(e, mac)).toBe(expected);
  });
});

/** Just what keyBelongsTo reads of an element: drawn or not, its place, its tag, class and attributes. */
interface Node { tag: string; className?: string; attrs?: Record<string, string>; parent?: Node; hidden?: boolean }

/** The few selector forms the guard uses: tag, .class, [name], [name=value], [name]:not([name='value']). */
function matches(node: Node, selector: string): boolean {
  return selector.split(",").map((s) => s.trim()).some((s) => {
    if (/^[a-z]+$/.test(s)) return node.tag === s;
    if (s.startsWith(".")) return (node.className ?? "").split(" ").includes(s.slice(1));
    const m = /^\[([\w-]+)(?:=['"]?([^'"\]]+)['"]?)?\](?::not\(\[[\w-]+=['"]?([^'"\]]+)['"]?\]\))?$/.exec(s);
    if (!m) throw new Error(`selector not modelled: ${s}`);
    const value = node.attrs?.[m[1]!];
    return value !== undefined && (m[2] === undefined || value === m[2]) && (m[3] === undefined || value !== m[3]);
  });
}

const body: Node = { tag: "body" };
const doc = { body: undefined as unknown as Element, documentElement: undefined as unknown as Element };
const elements = new Map<Node, Element>();
function element(node: Node): Element {
  const known = elements.get(node);
  if (known) return known;
  const ancestors = (n: Node | undefined): Node[] => (n ? [n, ...ancestors(n.parent)] : []);
  const made = {
    isConnected: true,
    ownerDocument: doc,
    getClientRects: () => (ancestors(node).some((n) => n.hidden) ? [] : [{}]),
    contains: (other: Element) => ancestors(nodeOf(other)).includes(node),
    closest: (selector: string) => {
      const found = ancestors(node).find((n) => matches(n, selector));
      return found ? element(found) : null;
    },
  } as unknown as Element;
  elements.set(node, made);
  return made;
}
const nodeOf = (e: Element): Node => [...elements].find(([, v]) => v === e)![0];
doc.body = element(body);

const sidebar: Node = { tag: "div", parent: body };
const sidebarRow: Node = { tag: "button", parent: sidebar };
const sidebarSearch: Node = { tag: "input", parent: sidebar };
const shownTab: Node = { tag: "div", parent: body };
const tableView: Node = { tag: "div", parent: shownTab };
const whereInput: Node = { tag: "input", parent: tableView };
const gridCanvas: Node = { tag: "canvas", parent: tableView };
const widgetEditor: Node = { tag: "div", attrs: { role: "dialog" }, parent: tableView };
const editorName: Node = { tag: "input", parent: widgetEditor };
const hiddenTab: Node = { tag: "div", hidden: true, parent: body };
const hiddenView: Node = { tag: "div", parent: hiddenTab };
const hiddenButton: Node = { tag: "button", parent: hiddenView };
const queryTab: Node = { tag: "div", parent: body };
const codeEditor: Node = { tag: "div", className: "monaco-editor", parent: queryTab };
const editContext: Node = { tag: "div", className: "native-edit-context", parent: codeEditor };
const editable: Node = { tag: "div", attrs: { contenteditable: "true" }, parent: body };
const notEditable: Node = { tag: "div", attrs: { contenteditable: "false" }, parent: body };
const renameDialog: Node = { tag: "form", attrs: { role: "dialog" }, parent: body };
const renameField: Node = { tag: "input", parent: renameDialog };
const messageBox: Node = { tag: "div", attrs: { role: "alertdialog", "aria-modal": "true" }, parent: body };
const messageButton: Node = { tag: "button", parent: messageBox };
const modal: Node = { tag: "div", attrs: { role: "dialog" }, parent: body };
const viewInModal: Node = { tag: "div", parent: modal };
const fieldInModalView: Node = { tag: "input", parent: viewInModal };

describe("whose key it is", () => {
  it.each<[string, Node | null, Node | null, boolean, boolean]>([
    // [case, view, target, anywhere, expected]
    ["typed inside the view", tableView, gridCanvas, false, true],
    ["typed in the view's own field", tableView, whereInput, false, true],
    ["nothing has the focus", tableView, body, false, true],
    ["the focus on a sidebar row", tableView, sidebarRow, false, true],
    ["typed in the sidebar's search field", tableView, sidebarSearch, false, false],
    ["typed in another tab's code editor", tableView, editContext, false, false],
    ["typed in an editable element elsewhere", tableView, editable, false, false],
    ["an element that is not editable", tableView, notEditable, false, true],
    ["typed in a dialog over the page", tableView, renameField, false, false],
    ["the focus on a message box", tableView, messageButton, false, false],
    ["typed in a dialog the view holds", tableView, editorName, false, false],
    ["a view inside a dialog", viewInModal, fieldInModalView, false, true],
    ["a hidden view hears nothing", hiddenView, body, false, false],
    ["not even from inside itself", hiddenView, hiddenButton, false, false],
    ["a focus left in a hidden tab is nobody's", tableView, hiddenButton, false, false],
    ["no view", null, body, false, false],
    ["anywhere: from a field of another view", sidebar, whereInput, true, true],
    ["anywhere: from a code editor", sidebar, editContext, true, true],
    ["anywhere: but not from a dialog", sidebar, renameField, true, false],
    ["the window itself", tableView, null, false, true],
  ])("%s", (_name, view, target, anywhere, expected) => {
    expect(keyBelongsTo(view ? element(view) : null, { target: target ? element(target) : null }, anywhere)).toBe(expected);
  });
});
