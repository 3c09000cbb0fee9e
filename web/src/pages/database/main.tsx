import "../../shared/boot/text";
import "../../shared/boot/startup";
import "../../styles/db.css";
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { DatabaseCommands, getStorage, showConnectionsWindow, showSettingsWindow } from "../../shared/commands";
import { errorText } from "../../shared/ipc";
import { useTranslation } from "../../shared/i18n/translation";
import { startupConnection } from "../../shared/page-values";
import { s } from "../../shared/schema";
import { render } from "../../shared/startup";
import { useUpdateBadge } from "../../shared/update";
import { showFailure } from "../../shared/ui/failure";
import { CenteredText, EmptyLogo, ErrorText, Loading } from "../../shared/ui/status";
import { TitleBar } from "../../shared/ui/title-bar";

const connection = startupConnection();

type ConnectState = { kind: "connecting" } | { kind: "connected" } | { kind: "failed"; error: string };

function useConnect(): [ConnectState, () => void] {
  const [state, setState] = useState<ConnectState>({ kind: "connecting" });
  const attempt = useRef(0);
  const connect = useCallback(() => {
    // Only the latest attempt may change the state: an older reply arriving late is ignored.
    const mine = ++attempt.current;
    setState({ kind: "connecting" });
    DatabaseCommands.connect(connection.config).then(
      () => mine === attempt.current && setState({ kind: "connected" }),
      (error) => mine === attempt.current && setState({ kind: "failed", error: errorText(error) }),
    );
  }, []);
  useEffect(connect, [connect]);
  return [state, connect];
}

function DatabasePage({ chatPanelOpen }: { chatPanelOpen: boolean }): ReactNode {
  const { t } = useTranslation();
  const updateBadge = useUpdateBadge();
  const [state, reconnect] = useConnect();
  let body: ReactNode;
  if (state.kind === "connecting") body = <Loading />;
  else if (state.kind === "failed")
    body = (
      <CenteredText>
        <div style={{ display: "flex", flexDirection: "column", gap: 12, alignItems: "center" }}>
          <ErrorText>{state.error}</ErrorText>
          <button className="button" onClick={reconnect}>{t("reconnect")}</button>
        </div>
      </CenteredText>
    );
  else body = <EmptyLogo />;

  return (
    <>
      <TitleBar title={connection.name}>
        <button className="icon-button" onClick={() => void showConnectionsWindow().catch((e) => showFailure("error", e))}>
          {t("manageConnection")}
        </button>
        <button className="icon-button" onClick={() => void showSettingsWindow().catch((e) => showFailure("error", e))}>
          {t("settings")}
          {updateBadge ? <span className="update-badge" data-testid="update-badge" title={t("installUpdate")} aria-hidden="true" /> : null}
        </button>
      </TitleBar>
      <main className="page-body" style={{ flexDirection: "column" }} data-chat-panel={chatPanelOpen ? "open" : "closed"}>
        {body}
      </main>
    </>
  );
}

const chatPanelOpen = (await getStorage(connection.cid, "chatPanel", s.boolean)) ?? false;
render(<DatabasePage chatPanelOpen={chatPanelOpen} />);
