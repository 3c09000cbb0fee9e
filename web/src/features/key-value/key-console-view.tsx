// The key console tab: sent commands as cards above a command line with its
// namespace picker, help, file-path insertion and send button.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { useDismiss } from "../../shared/ui/use-dismiss";
import { useViewKeys } from "../../shared/ui/view-keys";
import { dialog } from "../../shell";
import { errorText } from "../../shared/ipc";
import { useTranslation, type TextKey } from "../../shared/i18n/translation";
import { useStore } from "../../shared/store";
import { showFailure } from "../../shared/ui/failure";
import { EmptyLogo } from "../../shared/ui/status";
import { DatabaseCommands } from "../database-session/commands";
import { isReadonly } from "../schema-tree/table-actions";
import { connectionState, useConnectionState } from "../workspace-state/page-state";
import { shortcutLabel } from "../keyboard-shortcuts/shortcut-label";
import { addLine, newer, older, stopBrowsing } from "./console-history";
import { helpFor } from "./console-help";
import type { ConsoleOutput } from "./console-output";
import { consoleHistory, consoleInput, type ConsoleTask, type TaskResult } from "./console-state";
import { useNamespaces } from "./kv-queries";
import { insertPath } from "./path-insert";
import { TaskCard } from "./task-card";
import { chooseNamespace, namespaceLabel, namespaceWord } from "./values";
import "./key-value.css";

const NEAR_BOTTOM = 24;

/** The word for what the console switches between, as the window's language says it. */
const NAMESPACE_WORD_KEYS = { Namespace: "namespace", Bucket: "bucket", Database: "database" } as const satisfies Record<ReturnType<typeof namespaceWord>, TextKey>;

export function KeyConsoleView({ hidden = false }: { hidden?: boolean }): ReactNode {
  const { t } = useTranslation();
  const state = useConnectionState();
  const kind = state.connection.config.type;
  const namespaces = useNamespaces();
  const [chosen, setChosen] = useState<string | null>(null);
  // While a new connect attempt loads the list again, the choice stands; the answer then settles it.
  const namespaceId = namespaces.data === undefined ? chosen : chooseNamespace(namespaces.data, chosen);
  useEffect(() => { if (namespaceId !== chosen) setChosen(namespaceId); }, [namespaceId, chosen]);
  const namespace = namespaces.data?.find((n) => n.id === namespaceId) ?? null;

  const input = useStore(consoleInput);
  const [tasks, setTasks] = useState<ConsoleTask[]>([]);
  const nextId = useRef(1);
  const field = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const scroll = useRef<"append" | "result" | null>(null);
  const wasNearBottom = useRef(true);
  const [menu, setMenu] = useState<"namespace" | "help" | null>(null);
  const menus = useRef<HTMLDivElement>(null);
  useDismiss(menus, menu !== null, useCallback(() => setMenu(null), []));

  useEffect(() => { if (!hidden) field.current?.focus(); }, [hidden]);

  useLayoutEffect(() => {
    const box = list.current;
    const why = scroll.current;
    scroll.current = null;
    if (!box || !why) return;
    if (why === "append") box.scrollTo({ top: box.scrollHeight, behavior: "smooth" });
    else if (wasNearBottom.current) box.scrollTop = box.scrollHeight;
  }, [tasks]);

  const settle = (id: number, result: TaskResult) => {
    const box = list.current;
    wasNearBottom.current = !box || box.scrollHeight - box.scrollTop - box.clientHeight <= NEAR_BOTTOM;
    scroll.current = "result";
    setTasks((all) => all.map((task) => (task.id === id ? { ...task, result } : task)));
  };

  const send = () => {
    field.current?.focus();
    const line = consoleInput.get();
    const trimmed = line.trim();
    if (!namespace || trimmed === "") return;
    consoleHistory.set(addLine(consoleHistory.get(), trimmed));
    consoleInput.set("");
    if (trimmed === "clear") { setTasks([]); return; }
    const id = nextId.current++;
    scroll.current = "append";
    setTasks((all) => [...all, { id, namespace, command: line, result: { state: "running" } }]);
    DatabaseCommands.kv.runCommand(namespace.id, line, isReadonly(connectionState().get().connection)).then(
      (output) => settle(id, { state: "ok", output: output as ConsoleOutput }),
      (error) => settle(id, { state: "error", message: errorText(error) }),
    );
  };

  const insertFilePath = async () => {
    let path: string | string[] | null;
    try {
      path = await dialog.open({ multiple: false, directory: false });
    } catch (error) {
      showFailure("error", error);
      return;
    }
    const element = field.current;
    if (typeof path !== "string" || !element) return;
    const at = insertPath(consoleInput.get(), element.selectionStart ?? consoleInput.get().length, element.selectionEnd ?? consoleInput.get().length, path);
    consoleInput.set(at.text);
    consoleHistory.set(stopBrowsing(consoleHistory.get()));
    element.focus();
    requestAnimationFrame(() => element.setSelectionRange(at.caret, at.caret));
  };
  const insertRef = useRef(insertFilePath);
  insertRef.current = insertFilePath;

  const view = useRef<HTMLDivElement>(null);
  useViewKeys(view, {
    "Ctrl+K": () => { setTasks([]); field.current?.focus(); },
    "Ctrl+O": () => void insertRef.current(),
  }, { enabled: !hidden });

  const onInputKey = (e: React.KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") { e.preventDefault(); send(); return; }
    if (e.key !== "ArrowUp" && e.key !== "ArrowDown") return;
    const history = consoleHistory.get();
    if (consoleInput.get() !== "" && history.at === null) return;
    const step = e.key === "ArrowUp" ? older(history) : newer(history);
    // With no older or newer entry the key is not the history's: the caret moves as in any field.
    if (!step) return;
    e.preventDefault();
    consoleHistory.set(step.history);
    consoleInput.set(step.input);
  };

  const word = t(NAMESPACE_WORD_KEYS[namespaceWord(kind)]);
  return (
    <div className="kv-console" ref={view} data-testid="kv-console">
      <div className="kv-console-tasks" ref={list} data-testid="kv-console-tasks">
        {tasks.length === 0 ? <EmptyLogo /> : tasks.map((task) => <TaskCard key={task.id} task={task} />)}
      </div>
      <div className="kv-console-input">
        <input ref={field} className="kv-console-line" value={input} placeholder={t("tryCommand")} aria-label={t("command")}
          spellCheck={false} autoComplete="off" autoCorrect="off" autoCapitalize="off"
          onChange={(e) => { consoleInput.set(e.target.value); consoleHistory.set(stopBrowsing(consoleHistory.get())); }}
          onKeyDown={onInputKey} />
        <div className="kv-console-bar" ref={menus}>
          <span className="ws-popover-anchor">
            <button className="kv-console-namespace" title={word} aria-label={word} data-testid="kv-console-namespace"
              onClick={() => setMenu(menu === "namespace" ? null : "namespace")}>
              {namespace ? <><span className="ws-current-dot" /><span>{namespaceLabel(namespace)}</span></> : <span className="spinner" role="status" />}
            </button>
            {menu === "namespace" ? (
              <div data-popover className="ws-menu kv-console-menu" role="menu" aria-label={word}>
                <div className="ws-menu-label">{word}</div>
                {(namespaces.data ?? []).map((n) => (
                  <button key={n.id} role="menuitemradio" aria-checked={n.id === namespaceId} className="ws-menu-item"
                    onClick={() => { setChosen(n.id); setMenu(null); field.current?.focus(); }}>
                    <span className="kv-check">{n.id === namespaceId ? "✓" : ""}</span>{namespaceLabel(n)}
                  </button>
                ))}
              </div>
            ) : null}
          </span>
          <span className="ws-popover-anchor">
            <button className="icon-button" title={t("consoleHelp")} aria-label={t("consoleHelp")} onClick={() => setMenu(menu === "help" ? null : "help")}>?</button>
            {menu === "help" ? (
              <div data-popover className="ws-menu kv-console-menu kv-help" role="dialog" aria-label={t("consoleHelp")}>
                {helpFor(kind).map((h) => (
                  <div key={h.title} className="kv-help-entry">
                    <div className="kv-help-title">{t(h.title)}</div>
                    {h.syntax.map((s) => <code key={s} className="kv-help-syntax">{s}</code>)}
                    {h.examples.map((x) => <code key={x} className="kv-help-example">{x}</code>)}
                  </div>
                ))}
              </div>
            ) : null}
          </span>
          <button className="icon-button" title={shortcutLabel(t("insertFilePath"), ["Ctrl", "O"])} aria-label={t("insertFilePath")}
            onClick={() => void insertFilePath()}>❏</button>
          <span className="kv-footer-fill" />
          <button className="button primary" onClick={send}>{t("send")}</button>
        </div>
      </div>
    </div>
  );
}
