// A swatch button whose popover offers the picker palette and, through the
// rainbow strip, the system colour chooser.
import { useCallback, useRef, useState, type ReactNode } from "react";
import { useDismiss } from "../../shared/ui/use-dismiss";

import { PICKER_PALETTE } from "./widget-config";

export function ColorPicker({ value, onChange }: { value: string; onChange(color: string): void }): ReactNode {
  const [open, setOpen] = useState(false);
  const holder = useRef<HTMLSpanElement>(null);
  useDismiss(holder, open, useCallback(() => setOpen(false), []));
  // The system chooser reports while it is open: the colour lands on the next frame.
  const apply = (color: string) => requestAnimationFrame(() => onChange(color));
  return (
    <span className="dash-color" ref={holder} onBlur={(e) => { if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setOpen(false); }}>
      <button type="button" className="dash-swatch" style={{ background: value }} data-testid="color-swatch" data-color={value}
        aria-expanded={open} onClick={() => setOpen(!open)} />
      {open ? (
        <span data-popover className="dash-color-pop" tabIndex={-1}>
          {PICKER_PALETTE.map((c) => (
            <button type="button" key={c} className="dash-swatch" data-color={c}
              style={{ background: c, outline: c === value ? `2px solid ${c}` : undefined, outlineOffset: 2 }}
              onClick={() => { apply(c); setOpen(false); }} />
          ))}
          <label className="dash-rainbow" title="…">
            <input type="color" value={value} onChange={(e) => apply(e.target.value)} />
          </label>
        </span>
      ) : null}
    </span>
  );
}
