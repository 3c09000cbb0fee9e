// The sidebar's foot: help links and the settings button (with a dot when an update waits).
import type { ReactNode } from "react";
import { showSettingsWindow } from "../../shared/commands";
import { useTranslation } from "../../shared/i18n/translation";
import { openUrl } from "../../shared/ui/clipboard";
import { showContextMenu } from "../../shared/ui/context-menu";
import { showFailure } from "../../shared/ui/failure";
import { Tooltip } from "../../shared/ui/tooltip";
import { useUpdateBadge } from "../../shared/update";

// Where the help menu leads; the product's own pages.
const ISSUES_URL = "https://github.com/velmorine/velmorine/issues";
const FOLLOW_URL = "https://x.com/velmorine";

export function SidebarFooter(): ReactNode {
  const { t } = useTranslation();
  const update = useUpdateBadge();
  const help = () => showContextMenu([
    { label: t("bugAndFeature"), onClick: () => void openUrl(ISSUES_URL) },
    { label: t("followVelmorine"), onClick: () => void openUrl(FOLLOW_URL) },
    { label: t("keyboardShortcuts"), separator: true, onClick: () => void showSettingsWindow("keyboard-shortcuts").catch((e) => showFailure("error", e)) },
  ]);
  return (
    <div className="ws-sidebar-footer">
      <button className="icon-button" onClick={help}>{t("help")}</button>
      <Tooltip content={t("settings")}>
        <button className="icon-button ws-icon" aria-label={t("settings")} onClick={() => void showSettingsWindow().catch((e) => showFailure("error", e))}>
          ⚙{update ? <span className="update-dot ws-update-dot" data-testid="update-badge" /> : null}
        </button>
      </Tooltip>
    </div>
  );
}
