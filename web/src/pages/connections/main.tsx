import "../../shared/boot/text";
import "../../shared/boot/startup";
import { useQuery } from "@tanstack/react-query";
import { useEffect, type ReactNode } from "react";
import { newDatabaseWindow, showSettingsWindow, StoreCommands } from "../../shared/commands";
import { errorText, listen } from "../../shared/ipc";
import { useTranslation } from "../../shared/i18n/translation";
import { events } from "../../shared/settings/events";
import { render } from "../../shared/startup";
import { useUpdateBadge } from "../../shared/update";
import { showFailure } from "../../shared/ui/failure";
import { windowShortcuts } from "../../shared/ui/shortcuts";
import { CenteredText, ErrorText, Loading } from "../../shared/ui/status";
import { TitleBar } from "../../shared/ui/title-bar";

function ConnectionsPage(): ReactNode {
  const { t } = useTranslation();
  const updateBadge = useUpdateBadge();
  const list = useQuery({ queryKey: ["connection_list"], queryFn: StoreCommands.connectionList });
  const { refetch } = list;
  useEffect(() => listen(events.refreshConnections, () => void refetch()), [refetch]);

  let body: ReactNode;
  if (list.isPending) body = <Loading />;
  else if (list.isError) body = <CenteredText><ErrorText>{errorText(list.error)}</ErrorText></CenteredText>;
  else if (list.data.length === 0) body = <CenteredText>{t("noConnections")}</CenteredText>;
  else
    body = (
      <ul className="list" data-testid="connection-list">
        {list.data.map((item) => (
          <li
            key={item.cid}
            className="list-item"
            onDoubleClick={() => newDatabaseWindow(item, true, true).catch((e) => showFailure("error", e))}
          >
            <span>{item.name}</span>
            <span className="list-item-type">{item.config.type}</span>
          </li>
        ))}
      </ul>
    );

  return (
    <>
      <TitleBar title="Velmorine">
        <button className="icon-button" onClick={() => void showSettingsWindow("general").catch((e) => showFailure("error", e))}>
          {t("settings")}
          {updateBadge ? <span className="update-badge" data-testid="update-badge" title={t("installUpdate")} aria-hidden="true" /> : null}
        </button>
      </TitleBar>
      <main className="page-body" style={{ flexDirection: "column" }}>{body}</main>
    </>
  );
}

windowShortcuts();
render(<ConnectionsPage />);
