// The search field: magnifier, clear button while it holds text, Escape
// empties it, Ctrl+F (Cmd+F on macOS, without Shift) focuses it.
import { forwardRef, useImperativeHandle, useRef, type KeyboardEvent, type ReactNode } from "react";
import { useTranslation } from "../../shared/i18n/translation";
import { useViewKeys } from "../../shared/ui/view-keys";

export interface SearchBoxProps {
  value: string;
  onChange: (value: string) => void;
  onKeyDown?: (e: KeyboardEvent<HTMLInputElement>) => void;
  onBlur?: () => void;
  autoFocus?: boolean;
}

export const SearchBox = forwardRef<HTMLInputElement | null, SearchBoxProps>(function SearchBox({ value, onChange, onKeyDown, onBlur, autoFocus }, ref): ReactNode {
  const { t } = useTranslation();
  const input = useRef<HTMLInputElement>(null);
  useImperativeHandle(ref, () => input.current as HTMLInputElement);
  const box = useRef<HTMLDivElement>(null);
  useViewKeys(box, { "Ctrl+F": () => input.current?.focus() }, { anywhere: true });
  return (
    <div className="search-box" ref={box}>
      <svg className="search-icon" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" aria-hidden="true"><circle cx="11" cy="11" r="7" /><path d="m20 20-3.5-3.5" /></svg>
      <input
        ref={input}
        type="text"
        role="searchbox"
        aria-label={t("search")}
        placeholder={t("search")}
        value={value}
        autoFocus={autoFocus}
        spellCheck={false}
        autoComplete="off"
        onChange={(e) => onChange(e.target.value)}
        onBlur={onBlur}
        onKeyDown={(e) => {
          if (e.key === "Escape" && value !== "") {
            e.preventDefault();
            onChange("");
            return;
          }
          onKeyDown?.(e);
        }}
      />
      {value !== "" ? (
        <button type="button" className="search-clear" title={t("clear")} aria-label={t("clear")} onMouseDown={(e) => e.preventDefault()} onClick={() => onChange("")}>×</button>
      ) : null}
    </div>
  );
});
