// A failed connect: the back end's text and a way to try again.
import type { ReactNode } from "react";
import { useTranslation } from "../../shared/i18n/translation";
import { CenteredText, ErrorText } from "../../shared/ui/status";

export function ConnectFailure({ error, onReconnect }: { error: string; onReconnect: () => void }): ReactNode {
  const { t } = useTranslation();
  return (
    <CenteredText>
      <div style={{ display: "flex", flexDirection: "column", gap: 12, alignItems: "center" }}>
        <ErrorText>{error}</ErrorText>
        <button className="button" onClick={onReconnect}>{t("reconnect")}</button>
      </div>
    </CenteredText>
  );
}
