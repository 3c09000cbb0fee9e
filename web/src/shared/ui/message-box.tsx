// MessageBox: one modal box at a time, centred, over a transparent backdrop
// that still drags the window. A new call replaces the box on screen without
// running the replaced box's onClose.
import { useEffect, useRef, type ReactNode } from "react";
import { opener } from "../../shell";
import { useStore } from "../store";
import { boxStore, closeBox, markHostMounted, type MessageBoxAction, type MessageBoxType, type OpenBox } from "./message-box-state";
import { t, useTranslation } from "../i18n/translation";
import { ErrorView } from "./error-view";

function BoxIcon({ type }: { type: MessageBoxType }): ReactNode {
  const common = { className: `messagebox-icon ${type}`, viewBox: "0 0 24 24", fill: "none", stroke: "currentColor", strokeWidth: 2, strokeLinecap: "round" as const, strokeLinejoin: "round" as const, "aria-hidden": true };
  switch (type) {
    case "warning":
      return <svg {...common}><path d="M10.3 3.9 1.8 18a2 2 0 0 0 1.7 3h17a2 2 0 0 0 1.7-3L13.7 3.9a2 2 0 0 0-3.4 0z" /><path d="M12 9v4M12 17h.01" /></svg>;
    case "delete":
      return <svg {...common}><path d="M3 6h18M8 6V4h8v2M19 6l-1 14H6L5 6M10 11v6M14 11v6" /></svg>;
    case "error":
      return <svg {...common}><circle cx="12" cy="12" r="10" /><path d="M12 8v4M12 16h.01" /></svg>;
    case "success":
      return <svg {...common}><circle cx="12" cy="12" r="10" /><path d="m8 12 3 3 5-6" /></svg>;
  }
}

function Box({ box }: { box: OpenBox }): ReactNode {
  useTranslation(); // redraw button texts when the language changes
  const primaryRef = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    primaryRef.current?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.preventDefault();
        closeBox(box);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [box]);

  const run = (action: MessageBoxAction) => {
    if (typeof action.onClick === "string") {
      void opener.openUrl(action.onClick).catch(() => undefined);
      return;
    }
    const onClick = action.onClick;
    closeBox(box);
    onClick();
  };

  const buttons: ReactNode[] = [];
  if (!box.actions) {
    buttons.push(<button key="ok" ref={primaryRef} className="button primary" onClick={() => closeBox(box)}>{t("ok")}</button>);
  } else {
    buttons.push(<button key="cancel" className="button" onClick={() => closeBox(box)}>{t("cancel")}</button>);
    box.actions.forEach((action, i) => {
      buttons.push(
        <button key={i} ref={action.primary ? primaryRef : undefined} className={action.primary ? "button primary" : "button"} onClick={() => run(action)}>
          {action.label}
        </button>,
      );
    });
  }

  return (
    <div className="messagebox-backdrop" data-drag-region="">
      <div className="messagebox" role="alertdialog" aria-modal="true" aria-labelledby="messagebox-title">
        <BoxIcon type={box.type} />
        <div id="messagebox-title" className="messagebox-title">{box.title}</div>
        {box.description ? (
          box.type === "error"
            ? <ErrorView className="messagebox-description" text={box.description} />
            : <div className="messagebox-description selectable">{box.description}</div>
        ) : null}
        <div className={buttons.length > 2 ? "messagebox-buttons column" : "messagebox-buttons"}>{buttons}</div>
      </div>
    </div>
  );
}

/** Mounted once per page by `render`. */
export function MessageBoxHost(): ReactNode {
  markHostMounted(true);
  useEffect(() => {
    markHostMounted(true);
    return () => markHostMounted(false);
  }, []);
  const box = useStore(boxStore);
  return box ? <Box key={box.serial} box={box} /> : null;
}

export { showMessageBox, type MessageBoxAction, type MessageBoxType } from "./message-box-state";
