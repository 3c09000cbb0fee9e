// Switches of the dump tool, each a toggle chip; the list keeps them in the order they were switched on.
import type { ReactNode } from "react";

export function FlagChips({ flags, value, onChange }: { flags: readonly string[]; value: string[]; onChange: (next: string[]) => void }): ReactNode {
  return (
    <div className="backup-chips">
      {flags.map((flag) => {
        const on = value.includes(flag);
        return (
          <button
            key={flag}
            type="button"
            className={on ? "backup-chip selected" : "backup-chip"}
            aria-pressed={on}
            onClick={() => onChange(on ? value.filter((x) => x !== flag) : [...value, flag])}
          >
            {flag}
          </button>
        );
      })}
    </div>
  );
}
