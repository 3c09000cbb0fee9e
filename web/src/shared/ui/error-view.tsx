// An error text as a person reads it: the server's message, and the whole
// text behind "Details" when the message leaves part of it out.
import { useState, type ReactNode } from "react";
import { useTranslation } from "../i18n/translation";
import { errorParts } from "./error-parts";

export function ErrorView({ text, className }: { text: string; className?: string }): ReactNode {
  const { t } = useTranslation();
  // The whole text joins the page only once opened, so it never stands beside the message twice.
  const [open, setOpen] = useState(false);
  const parts = errorParts(text);
  if (parts.details === null) return <div className={`error-message selectable${className ? ` ${className}` : ""}`}>{text}</div>;
  return (
    <div className={`error-message${className ? ` ${className}` : ""}`} data-testid="error-view">
      <div className="error-message-text selectable" data-testid="error-message">{parts.message}</div>
      <details className="error-details" onToggle={(e) => setOpen(e.currentTarget.open)}>
        <summary>{t("errorDetails")}</summary>
        {open ? <pre className="error-details-text selectable font-mono" data-testid="error-details">{parts.details}</pre> : null}
      </details>
    </div>
  );
}
