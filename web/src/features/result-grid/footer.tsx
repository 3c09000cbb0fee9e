// The footer: counts on the left, the pager in the middle, and on the right
// the duration, the result's age, the export button and the errors.
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { useDismiss } from "../../shared/ui/use-dismiss";
import { formatDuration, useTranslation } from "../../shared/i18n/translation";

/** "just now" under 3 s, then seconds, minutes, hours or days in the language's narrow form. */
export function relativeTime(ageMs: number, format: Intl.RelativeTimeFormat, justNow: string): string {
  const s = Math.floor(ageMs / 1000);
  if (s < 3) return justNow;
  if (s < 60) return format.format(-s, "second");
  const m = Math.floor(s / 60);
  if (m < 60) return format.format(-m, "minute");
  const h = Math.floor(m / 60);
  if (h < 24) return format.format(-h, "hour");
  return format.format(-Math.floor(h / 24), "day");
}

export interface FooterError { title: string; message: string }

export function GridFooter(props: {
  rowsCount?: number;
  colsCount?: number;
  pager?: ReactNode;
  duration?: number;
  time?: number;
  exportButton?: ReactNode;
  errors?: FooterError[];
}): ReactNode {
  const { t, tf, numberUtil, relativeTimeUtil } = useTranslation();
  const [now, setNow] = useState(() => Date.now());
  const [showErrors, setShowErrors] = useState(false);
  const errorsHolder = useRef<HTMLSpanElement>(null);
  useDismiss(errorsHolder, showErrors, useCallback(() => setShowErrors(false), []));
  useEffect(() => {
    if (props.time === undefined) return;
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), 5000);
    return () => clearInterval(timer);
  }, [props.time]);
  return (
    <div className="result-grid-footer" data-testid="grid-footer">
      <div className="result-grid-footer-left">
        {props.rowsCount !== undefined ? <span>{tf("rowsCount", numberUtil.format(props.rowsCount))}</span> : null}
        {props.colsCount !== undefined ? <span>{tf("colsCount", props.colsCount)}</span> : null}
      </div>
      <div className="result-grid-footer-middle">{props.pager}</div>
      <div className="result-grid-footer-right">
        {props.duration !== undefined ? <span>{formatDuration(props.duration)}</span> : null}
        {props.time !== undefined ? <span>{relativeTime(now - props.time, relativeTimeUtil, t("now"))}</span> : null}
        {props.exportButton}
        {props.errors?.length ? (
          <span className="result-grid-popover-anchor" ref={errorsHolder}>
            <button className="result-grid-footer-button danger" onClick={() => setShowErrors(!showErrors)}>{t("error")}</button>
            {showErrors ? (
              <div data-popover className="result-grid-popover up selectable">
                {props.errors.map((e, i) => <div key={i}><b>{e.title}</b><div>{e.message}</div></div>)}
              </div>
            ) : null}
          </span>
        ) : null}
      </div>
    </div>
  );
}
