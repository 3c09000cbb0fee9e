// The shell operations a browser tab does not have, answered from the page's
// own globals, so a test drives native menus and file dialogs while every
// other command reaches the real bridge:
//   window.__menuAnswer  the item path shell:menu_popup picks (["Delete", "Drop"]);
//                        with { once: true } it is used by one menu only
//   window.__menus       every menu shown, as its items
//   window.__openAnswer / window.__saveAnswer   what the file dialogs answer
//   window.__saves       the arguments of every save dialog asked for
//   window.__drags       how many window moves were asked for
//   window.__queries     the text of every sql_query sent
// The test pages read the same through window.__nativeAnswers (menu,
// savePath, menus, saves).
// An operation the desktop shell does not have is never answered here: it goes
// on to the bridge, whose grant refuses it as the real window does, so a page
// never leans on a stub answer the real window would not give.
import { readFileSync } from "node:fs";

/**
 * The desktop shell's tables of "shell:" operations, each as its rows' names:
 * kCommonPageOperations (platform/shell/src/page_operations.cpp),
 * kWindowSystemPageOperations and kApplicationPageOperations
 * (platform/shell/include/platform/page_operation_table.hpp).
 */
export function shellOperationTables() {
  const read = (path) => readFileSync(new URL(`../../../${path}`, import.meta.url), "utf8");
  const sources = read("platform/shell/src/page_operations.cpp") + read("platform/shell/include/platform/page_operation_table.hpp");
  const tables = {};
  for (const [, name, rows] of sources.matchAll(/(k\w+PageOperations)\[\] = \{([\s\S]*?)\n\};/g))
    tables[name] = [...rows.matchAll(/^\s*\{"([a-z_]+)",/gm)].map((m) => m[1]);
  return tables;
}

/** The "shell:" operations the desktop shell answers, in its tables' order. */
export function shellOperations() {
  const { kCommonPageOperations, kWindowSystemPageOperations, kApplicationPageOperations } = shellOperationTables();
  return [...kCommonPageOperations, ...kWindowSystemPageOperations, ...kApplicationPageOperations];
}

export function answerNativeShell(context, { once = false } = {}) {
  return context.addInitScript(({ once, known }) => {
    const define = Object.defineProperty;
    window.__menus = [];
    window.__menuAnswer = null;
    window.__openAnswer = null;
    window.__saveAnswer = null;
    window.__queries = [];
    window.__saves = [];
    window.__nativeAnswers = {
      get menu() { return window.__menuAnswer; }, set menu(v) { window.__menuAnswer = v; },
      get savePath() { return window.__saveAnswer; }, set savePath(v) { window.__saveAnswer = v; },
      get menus() { return window.__menus; }, set menus(v) { window.__menus = v; },
      get saves() { return window.__saves; },
    };
    const pick = (items, path) => {
      let list = items;
      for (const [i, label] of path.entries()) {
        const item = list.find((x) => x.label === label);
        if (!item) return null;
        if (i === path.length - 1) return item.enabled ? item.id : null;
        list = item.items ?? [];
      }
      return null;
    };
    Object.defineProperty = function (target, key, desc) {
      if (target === window && key === "__VELMORINE_IPC__" && desc && desc.value) {
        const real = desc.value;
        const invoke = async (cmd, args) => {
          if (cmd.startsWith("shell:") && !known.includes(cmd.slice(6))) return real.invoke(cmd, args);
          if (cmd === "shell:menu_popup") {
            window.__menus.push(args.items);
            const answer = window.__menuAnswer;
            if (once) window.__menuAnswer = null;
            return answer ? pick(args.items, answer) : null;
          }
          if (cmd === "shell:dialog_open") return window.__openAnswer;
          if (cmd === "shell:dialog_save") { window.__saves.push(args); return window.__saveAnswer; }
          if (cmd === "shell:reveal_item_in_dir") return null;
          if (cmd === "shell:window_start_dragging") { window.__drags = (window.__drags ?? 0) + 1; return null; }
          if (cmd === "sql_query") window.__queries.push(args.sql);
          return real.invoke(cmd, args);
        };
        desc = { ...desc, value: Object.freeze({ ...real, invoke }) };
      }
      return define.call(Object, target, key, desc);
    };
  }, { once, known: shellOperations() });
}
