// A font family typed freely, with a list of suggestions: the built-in
// monospace font, a separator, then the families installed on the system.
import { useCallback, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "../../shared/i18n/translation";
import { useDismiss } from "../../shared/ui/use-dismiss";

export interface FontFamilyFieldProps { value: string; onChange: (value: string) => void; builtIn: string; installed: readonly string[] }

export function FontFamilyField({ value, onChange, builtIn, installed }: FontFamilyFieldProps): ReactNode {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  useDismiss(box, open, useCallback(() => setOpen(false), []));
  const pick = (family: string) => {
    onChange(family);
    setOpen(false);
  };
  return (
    <div className="font-family-field" ref={box}>
      <input className="settings-input" aria-label={t("fontFamily")} data-testid="font-family" value={value} placeholder={builtIn}
        spellCheck={false} onChange={(e) => onChange(e.target.value)} />
      <button type="button" className="button" aria-label={t("showSuggestions")} title={t("showSuggestions")} aria-expanded={open}
        onClick={() => setOpen((o) => !o)}>▾</button>
      {open ? (
        <ul className="font-family-menu" role="listbox" data-popover aria-label={t("showSuggestions")}>
          <li role="option" aria-selected={value === builtIn} style={{ fontFamily: builtIn }} onClick={() => pick(builtIn)}>{builtIn}</li>
          {installed.length ? <li className="font-family-separator" role="separator" /> : null}
          {installed.map((family) => (
            <li key={family} role="option" aria-selected={value === family} onClick={() => pick(family)}>{family}</li>
          ))}
        </ul>
      ) : null}
    </div>
  );
}
