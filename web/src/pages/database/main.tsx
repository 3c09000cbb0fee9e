import "../../shared/boot/text";
import "../../shared/boot/startup";
import "../../styles/db.css";
import type { ReactNode } from "react";
import { ConnectFailure } from "../../features/database-session/connect-failure";
import { useConnect } from "../../features/database-session/use-connect";
import { getStorage, showConnectionsWindow, showSettingsWindow } from "../../shared/commands";
import { useTranslation } from "../../shared/i18n/translation";
import { startupConnection } from "../../shared/page-values";
import { s } from "../../shared/schema";
import { render } from "../../shared/startup";
import { useUpdateBadge } from "../../shared/update";
import { showFailure } from "../../shared/ui/failure";
import { EmptyLogo, Loading } from "../../shared/ui/status";
import { TitleBar } from "../../shared/ui/title-bar";

const connection = startupConnection();

function DatabasePage({ chatPanelOpen }: { chatPanelOpen: boolean }): ReactNode {
  const { t } = useTranslation();
  const updateBadge = useUpdateBadge();
  const [state, reconnect] = useConnect(connection.config);
  let body: ReactNode;
  if (state.kind === "connecting") body = <Loading />;
  else if (state.kind === "failed") body = <ConnectFailure error={state.error} onReconnect={reconnect} />;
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
