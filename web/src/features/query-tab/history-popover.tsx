// The "Query history" button and its list: pages of 30 entries, the next one
// asked for near the list's end, one request at a time.
import { useCallback, useRef, useState, type ReactNode } from "react";
import { SqlHighlightSlot } from "../sql-editor/code-editor-slot";
import { useDismiss } from "../../shared/ui/use-dismiss";
import { QueryHistoryCommands, type QueryHistoryItem } from "../query-history/commands";
import { useTranslation } from "../../shared/i18n/translation";
import { showFailure } from "../../shared/ui/failure";
import { hasMorePages, HISTORY_LOAD_MARGIN, HISTORY_PAGE_SIZE, historyTime } from "./history";

export function HistoryButton({ qid }: { qid: string }): ReactNode {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const holder = useRef<HTMLDivElement>(null);
  useDismiss(holder, open, useCallback(() => setOpen(false), []));
  return (
    <div className="query-tab-menu" ref={holder}>
      <button className="query-tab-button" data-testid="query-history" aria-expanded={open} onClick={() => setOpen((o) => !o)}>{t("queryHistory")}</button>
      {open ? <HistoryList qid={qid} onClose={() => setOpen(false)} /> : null}
    </div>
  );
}

function HistoryList({ qid, onClose }: { qid: string; onClose(): void }): ReactNode {
  const { t } = useTranslation();
  const [items, setItems] = useState<QueryHistoryItem[]>([]);
  const paging = useRef({ page: 0, more: true, loading: false });
  const [, setTick] = useState(0);

  const loadNext = () => {
    const p = paging.current;
    if (p.loading || !p.more) return;
    p.loading = true;
    QueryHistoryCommands.queryHistoryList(qid, p.page + 1, HISTORY_PAGE_SIZE).then(
      (page) => { p.page += 1; p.more = hasMorePages(page.length); p.loading = false; setItems((list) => [...list, ...page]); },
      (e) => { p.loading = false; setTick((n) => n + 1); showFailure("error", e); },
    );
  };
  const started = useRef(false);
  if (!started.current) { started.current = true; loadNext(); }

  return (
    <div data-popover className="query-tab-popover query-tab-history" data-testid="query-history-list">
      <div className="query-tab-history-head">
        <b>{t("history")}</b>
        <button className="query-tab-button" data-testid="query-history-clear" onClick={() => {
          void QueryHistoryCommands.clearQueryHistory(qid).catch((e) => showFailure("error", e));
          onClose();
        }}>{t("delete")}</button>
      </div>
      <div
        className="query-tab-history-items"
        data-testid="query-history-items"
        onScroll={(e) => {
          const el = e.currentTarget;
          if (el.scrollHeight - el.scrollTop - el.clientHeight <= HISTORY_LOAD_MARGIN) loadNext();
        }}
      >
        {items.length === 0 && !paging.current.loading ? <div className="status-center">{t("noHistory")}</div> : null}
        {items.map((item) => (
          <div key={item.hid} className="query-tab-history-item" data-testid="query-history-item">
            <div className="query-tab-history-meta">
              <span className={`query-tab-dot ${item.error === null ? "ok" : "failed"}`} title={item.error ?? t("noError")} />
              <span>{historyTime(item.createdAt)}</span>
            </div>
            <SqlHighlightSlot value={item.content} className="query-tab-history-sql selectable" />
          </div>
        ))}
      </div>
    </div>
  );
}
