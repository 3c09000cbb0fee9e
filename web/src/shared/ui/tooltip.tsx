// Tooltips open after the provider's delay (1,200 ms on every page).
import { createContext, useContext, useEffect, useRef, useState, type ReactNode } from "react";

const DelayContext = createContext(1200);

export function TooltipProvider({ delayDuration, children }: { delayDuration: number; children: ReactNode }): ReactNode {
  return <DelayContext.Provider value={delayDuration}>{children}</DelayContext.Provider>;
}

export function Tooltip({ content, children }: { content: string; children: ReactNode }): ReactNode {
  const delay = useContext(DelayContext);
  const [open, setOpen] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const cancel = () => {
    clearTimeout(timer.current);
    setOpen(false);
  };
  useEffect(() => () => clearTimeout(timer.current), []);
  return (
    <span
      className="tooltip-anchor"
      onMouseEnter={() => { timer.current = setTimeout(() => setOpen(true), delay); }}
      onMouseLeave={cancel}
      onMouseDown={cancel}
    >
      {children}
      {open ? <span className="tooltip" role="tooltip">{content}</span> : null}
    </span>
  );
}
