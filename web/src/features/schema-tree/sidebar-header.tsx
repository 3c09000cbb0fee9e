// The sidebar's top row: the connection's state and name, and its three buttons.
import { useCallback, useRef, useState, type ReactNode } from "react";
import { useDismiss } from "../../shared/ui/use-dismiss";
import { showConnectionsWindow } from "../../shared/commands";
import { useTranslation } from "../../shared/i18n/translation";
import { showFailure } from "../../shared/ui/failure";
import { Tooltip } from "../../shared/ui/tooltip";
import { KindIcon } from "../connection-forms/kind-icon";
import { phaseOf } from "../workspace-state/connection-state";
import { commandSearchOpen, reconnect, useConnectionState } from "../workspace-state/page-state";
import { shortcutLabel } from "../keyboard-shortcuts/shortcut-label";
import { DatabaseMenuButton } from "./database-menu";
import { ErrorView } from "../../shared/ui/error-view";

export function SidebarHeader(): ReactNode {
  const { t } = useTranslation();
  const state = useConnectionState();
  const phase = phaseOf(state);
  const [errorOpen, setErrorOpen] = useState(false);
  const errorHolder = useRef<HTMLSpanElement>(null);
  useDismiss(errorHolder, errorOpen, useCallback(() => setErrorOpen(false), []));
  return (
    <div className="ws-sidebar-header" data-phase={phase}>
      {phase === "connecting" ? <span className="spinner ws-connect-spinner" role="status" aria-label={t("loading")} /> : null}
      {phase === "connected" ? <KindIcon type={state.connection.config.type} /> : null}
      {phase === "failed" ? (
        <span className="ws-popover-anchor in-header" ref={errorHolder}>
          <Tooltip content={t("error")}>
            <button className="ws-error-button" aria-label={t("error")} onClick={() => setErrorOpen(!errorOpen)}>!</button>
          </Tooltip>
          {errorOpen ? (
            <div className="ws-popover header-wide" role="dialog" data-popover data-testid="connect-error">
              <ErrorView className="error-text" text={state.connectError ?? ""} />
              <button className="button" onClick={() => { setErrorOpen(false); reconnect(); }}>{t("reconnect")}</button>
            </div>
          ) : null}
        </span>
      ) : null}
      <span className="ws-connection-name" title={state.connection.name}>{state.connection.name}</span>
      <Tooltip content={shortcutLabel(t("manageConnection"), ["Ctrl", "N"])}>
        <button className="icon-button ws-icon" aria-label={t("manageConnection")} onClick={() => void showConnectionsWindow().catch((e) => showFailure("error", e))}>⊞</button>
      </Tooltip>
      <DatabaseMenuButton />
      <Tooltip content={shortcutLabel(t("quickSearch"), ["Ctrl", "P"])}>
        <button className="icon-button ws-icon" aria-label={t("quickSearch")} onClick={() => commandSearchOpen.set(true)}>⌕</button>
      </Tooltip>
    </div>
  );
}
