// One generator's editor in a column's list: a read-only box for kinds
// without options, else the kind's fields; bounds show "Invalid number"
// while they cannot be read.
import type { ReactNode } from "react";
import { t, useTranslation } from "../../shared/i18n/translation";
import { Reserved } from "../../shared/ui/reserved";
import { GENERATOR_MENU, IP_CONTAINS, parseBounds, type GeneratorDraft } from "./generators";

function kindText(draft: GeneratorDraft): string {
  const label = GENERATOR_MENU.find((m) => m.kind === draft.type)?.label;
  return label === undefined ? draft.type : label === "Default" || label === "Null" ? label : t(label);
}

function Choice<T extends string>({ label, values, value, names, onChange }: { label: string; values: readonly T[]; value: T; names?: (v: T) => string; onChange(v: T): void }): ReactNode {
  return (
    <div className="dg-field">
      <span>{label}</span>
      <span className="dg-choices">
        {values.map((v) => (
          <button type="button" key={v} className={`dg-choice${v === value ? " active" : ""}`} onClick={() => onChange(v)}>{names ? names(v) : v}</button>
        ))}
      </span>
    </div>
  );
}

export function GeneratorEditor({ draft, onChange }: { draft: GeneratorDraft; onChange(d: GeneratorDraft): void }): ReactNode {
  const { t: text } = useTranslation();
  switch (draft.type) {
    case "Custom":
      return (
        <div className="dg-editor" data-kind={draft.type}>
          <div className="dg-field">
            <span>{text("customValue")}</span>
            <button type="button" className={`dg-choice${draft.options.raw ? " active" : ""}`} title={text("asRawSqlValue")} data-testid="dg-raw"
              aria-pressed={draft.options.raw} onClick={() => onChange({ ...draft, options: { ...draft.options, raw: !draft.options.raw } })}>SQL</button>
          </div>
          <textarea className="form-input dg-custom" placeholder="EMPTY" rows={2} value={draft.options.value} data-testid="dg-custom"
            onChange={(e) => onChange({ ...draft, options: { ...draft.options, value: e.target.value } })} />
        </div>
      );
    case "RandomInteger": case "RandomFloat": case "RandomText": {
      const length = draft.type === "RandomText";
      const valid = parseBounds(draft.type, draft.options.min, draft.options.max) !== null;
      const set = (key: "min" | "max", value: string) => onChange({ ...draft, options: { ...draft.options, [key]: value } });
      return (
        <div className="dg-editor" data-kind={draft.type}>
          <div className="dg-bounds">
            <label>{text(length ? "minLength" : "min")}
              <input className="form-input" value={draft.options.min} data-testid="dg-min" onChange={(e) => set("min", e.target.value)} /></label>
            <label>{text(length ? "maxLength" : "max")}
              <input className="form-input" value={draft.options.max} data-testid="dg-max" onChange={(e) => set("max", e.target.value)} /></label>
          </div>
          {/* The line is kept while the bounds read, so the generators below never jump as the user types. */}
          <Reserved shown={!valid}><span className="dg-invalid">{text("invalidNumber")}</span></Reserved>
        </div>
      );
    }
    case "RandomUnixTimestamp":
      return (
        <div className="dg-editor" data-kind={draft.type}>
          <Choice label={text("type")} values={["ms", "s"] as const} value={draft.options.ms ? "ms" : "s"}
            onChange={(v) => onChange({ ...draft, options: { ms: v === "ms" } })} />
        </div>
      );
    case "RandomIpAddress":
      return (
        <div className="dg-editor" data-kind={draft.type}>
          <Choice label={text("type")} values={IP_CONTAINS} value={draft.options.contain}
            onChange={(contain) => onChange({ ...draft, options: { contain } })} />
        </div>
      );
    default:
      return <input className="form-input dg-editor" readOnly value={kindText(draft)} data-kind={draft.type} />;
  }
}
