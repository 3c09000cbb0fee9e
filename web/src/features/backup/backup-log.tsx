// The run log: numbered lines, coloured by kind, scrolled to the newest.
import { useEffect, useRef, type ReactNode } from "react";
import type { LogLine } from "./log";

export function BackupLog({ lines }: { lines: LogLine[] }): ReactNode {
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const el = box.current;
    el?.scrollTo?.({ top: el.scrollHeight, behavior: "smooth" });
  }, [lines]);
  return (
    <div ref={box} className="backup-log selectable" data-testid="backup-log" role="log">
      {lines.map((line, index) => (
        <div key={index} className={`backup-log-line ${line.kind}`}>
          <span className="backup-log-number">{index + 1}</span>
          <span className="backup-log-text">{line.text}</span>
        </div>
      ))}
    </div>
  );
}
