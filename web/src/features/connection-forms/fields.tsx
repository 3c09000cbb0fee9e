// The controls of the connection forms: a labelled row and the fields that
// stand in it. Every field reports a new value; the form turns it into a new item.
import { useCallback, useId, useRef, useState, type ReactNode } from "react";
import { useDismiss } from "../../shared/ui/use-dismiss";
import { dialog, fs } from "../../shell";
import { errorText } from "../../shared/ipc";
import { t, useTranslation } from "../../shared/i18n/translation";
import { showContextMenu } from "../../shared/ui/context-menu";
import { showMessageBox } from "../../shared/ui/message-box";
import { secretReference } from "./secrets";
import { useFormTexts } from "../kinds/rows/form-texts";
import type { CheckboxRowProps, FileButtonProps, NoteProps, RowProps, SelectFieldProps, SwitchProps } from "../kinds/rows/form-kit";

export function Row({ label, children, testId }: RowProps): ReactNode {
  return (
    <div className="form-row" data-testid={testId}>
      <div className="form-label" title={label}>{label}</div>
      <div className="form-control">{children}</div>
    </div>
  );
}

export function Note({ children, warning = false }: NoteProps): ReactNode {
  return <div className={warning ? "form-note warning" : "form-note"}>{children}</div>;
}

interface TextProps {
  label: string;
  value: string | null | undefined;
  onChange: (value: string | null) => void;
  placeholder?: string;
  /** An emptied field writes null instead of the empty text. */
  nullable?: boolean;
  title?: string;
}

const emptyTo = (text: string, nullable?: boolean) => (nullable && text === "" ? null : text);

export function TextField({ label, value, onChange, placeholder, nullable, title }: TextProps): ReactNode {
  return (
    <input
      className="form-input"
      aria-label={label}
      title={title}
      value={value ?? ""}
      placeholder={placeholder}
      spellCheck={false}
      autoComplete="off"
      autoCapitalize="off"
      onChange={(e) => onChange(emptyTo(e.target.value, nullable))}
    />
  );
}

export function TextRow(props: TextProps): ReactNode {
  return <Row label={props.label}><TextField {...props} /></Row>;
}

const BADGES = { env: "ENV", file: "FILE", exec: "EXEC" } as const;

function SecretHelp(): ReactNode {
  const { t } = useTranslation();
  const ft = useFormTexts();
  const [open, setOpen] = useState(false);
  const holder = useRef<HTMLSpanElement>(null);
  useDismiss(holder, open, useCallback(() => setOpen(false), []));
  const examples: [string, string][] = [
    [ft("fromEnv"), "env: MY_PASSWORD"],
    [ft("fromEnvFile"), "env: /path/.env#MY_PASSWORD"],
    [ft("fromFile"), "file: /path/file"],
    [ft("fromShell"), "exec: echo 'MY_PASSWORD'"],
  ];
  return (
    <span className="secret-help" ref={holder}>
      <button type="button" className="icon-button secret-help-mark" aria-label="?" onClick={() => setOpen(!open)}>?</button>
      {open ? (
        <div data-popover className="secret-help-card" role="dialog" onMouseLeave={() => setOpen(false)}>
          <p>{t("secretResolveMsg")}</p>
          {examples.map(([label, text]) => (
            <label key={text}>{label}<input className="form-input font-mono" readOnly value={text} /></label>
          ))}
        </div>
      ) : null}
    </span>
  );
}

/** A password-like field; a secret reference is shown in the clear with its kind's badge. */
export function SecretField({ label, value, onChange, placeholder, nullable }: TextProps): ReactNode {
  const { t } = useTranslation();
  const [shown, setShown] = useState(false);
  const reference = secretReference(value);
  return (
    <div className="secret-field">
      <input
        className="form-input"
        aria-label={label}
        type={reference || shown ? "text" : "password"}
        value={value ?? ""}
        placeholder={placeholder}
        spellCheck={false}
        autoComplete="off"
        onChange={(e) => onChange(emptyTo(e.target.value, nullable))}
      />
      {reference ? (
        <span className="secret-badge" data-testid="secret-badge">{BADGES[reference]}</span>
      ) : (
        <button type="button" className="icon-button" title={shown ? t("hiddenPassword") : t("showPassword")} onClick={() => setShown(!shown)}>
          {shown ? "◉" : "◎"}
        </button>
      )}
      <SecretHelp />
    </div>
  );
}

export function SecretRow(props: TextProps): ReactNode {
  return <Row label={props.label}><SecretField {...props} /></Row>;
}

/** The port as the leading decimal digits of the text; nothing, a negative or a too large number writes null. */
export function parsePort(text: string): number | null {
  const match = /^\s*(-?\d+)/.exec(text);
  if (!match) return null;
  const n = Number.parseInt(match[1] ?? "", 10);
  return n >= 0 && n <= 65535 ? n : null;
}

export function PortField({ value, onChange, placeholder }: { value: unknown; onChange: (port: number | null) => void; placeholder: number | null }): ReactNode {
  const { t } = useTranslation();
  return (
    <input
      className="form-input port"
      aria-label={t("port")}
      inputMode="numeric"
      value={typeof value === "number" ? String(value) : ""}
      placeholder={placeholder === null ? "" : String(placeholder)}
      onChange={(e) => onChange(parsePort(e.target.value))}
    />
  );
}

export function HostPortRow(props: {
  host: unknown; port: unknown; defaultPort: number | null; hostNullable: boolean; placeholder?: string;
  onHost: (host: string | null) => void; onPort: (port: number | null) => void;
}): ReactNode {
  const { t } = useTranslation();
  return (
    <Row label={t("host")}>
      <div className="host-port">
        <TextField label={t("host")} value={typeof props.host === "string" ? props.host : ""} placeholder={props.placeholder ?? "localhost"}
          nullable={props.hostNullable} onChange={props.onHost} />
        <PortField value={props.port} placeholder={props.defaultPort} onChange={props.onPort} />
      </div>
    </Row>
  );
}

/** Two segments; the first means true. */
export function Switch({ label, first, second, value, onChange }: SwitchProps): ReactNode {
  return (
    <div className="segmented" role="radiogroup" aria-label={label}>
      <button type="button" role="radio" aria-checked={value} className={value ? "segment on" : "segment"} onClick={() => onChange(true)}>{first}</button>
      <button type="button" role="radio" aria-checked={!value} className={!value ? "segment on" : "segment"} onClick={() => onChange(false)}>{second}</button>
    </div>
  );
}

export function SelectField<T extends string>({ label, value, options, onChange, disabled }: SelectFieldProps<T>): ReactNode {
  return (
    <select className="form-input" aria-label={label} value={value} disabled={disabled} onChange={(e) => onChange(e.target.value as T)}>
      {options.map((o) => <option key={o.value} value={o.value}>{o.label}</option>)}
    </select>
  );
}

export function PathRow({ label, value, onChange, directory = false, placeholder = ":memory:" }: {
  label: string; value: unknown; onChange: (path: string) => void; directory?: boolean; placeholder?: string;
}): ReactNode {
  const { t } = useTranslation();
  const pick = async () => {
    try {
      const path = await dialog.open({ directory, multiple: false });
      if (typeof path === "string") onChange(path);
    } catch (error) {
      showMessageBox(t("error"), errorText(error), "error");
    }
  };
  return (
    <Row label={label}>
      <div className="path-field">
        <textarea className="form-input" aria-label={label} rows={2} value={typeof value === "string" ? value : ""} placeholder={placeholder}
          spellCheck={false} onChange={(e) => onChange(e.target.value)} />
        <button type="button" className="button" title={t("select")} aria-label={t("select")} onClick={() => void pick()}>…</button>
      </div>
    </Row>
  );
}

/** Reads a picked file as text: the text, undefined when cancelled, null when it could not be read (after saying so). */
export async function pickTextFile(): Promise<string | null | undefined> {
  let path: string | string[] | null;
  try {
    path = await dialog.open({ multiple: false, directory: false });
  } catch (error) {
    showMessageBox(t("raedFileFailed"), errorText(error), "error");
    return null;
  }
  if (typeof path !== "string") return undefined;
  try {
    return await fs.readTextFile(path);
  } catch (error) {
    showMessageBox(t("raedFileFailed"), errorText(error), "error");
    return null;
  }
}

/** Unset: a plain button that picks a file; set: a highlighted button with "Reselect" and "Clear". */
export function FileButton({ name, setName, value, onChange, cleared = null, nullOnCancel = false }: FileButtonProps): ReactNode {
  const isSet = typeof value === "string" && value !== "";
  const pick = async () => {
    const text = await pickTextFile();
    if (typeof text === "string") onChange(text);
    else if (nullOnCancel) onChange(null);
  };
  const onClick = () => {
    if (!isSet || nullOnCancel) return void pick();
    showContextMenu([
      { label: t("reselect"), onClick: () => void pick() },
      { label: t("clear"), onClick: () => onChange(cleared) },
    ]);
  };
  return <button type="button" className={isSet ? "button active" : "button"} data-set={isSet} onClick={onClick}>{isSet ? (setName ?? name) : name}</button>;
}

export function CheckboxRow({ label, value, onChange }: CheckboxRowProps): ReactNode {
  const id = useId();
  return (
    <div className="form-row checkbox-row" onClick={() => onChange(!value)}>
      <div className="form-label" />
      <div className="form-control">
        <input id={id} type="checkbox" checked={value} onChange={() => undefined} onClick={(e) => { e.stopPropagation(); onChange(!value); }} />
        <span>{label}</span>
      </div>
    </div>
  );
}
