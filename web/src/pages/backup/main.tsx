import "../../shared/boot/text";
import "../../shared/boot/startup";
import "../../styles/db.css";
import { useEffect, useState, type ReactNode } from "react";
import { BackupView } from "../../features/backup/backup-view";
import { initialBackupConfig, type BackupConfig } from "../../features/backup/config";
import { readBackupText, STORAGE_KEYS } from "../../features/backup/storage-keys";
import { useTranslation } from "../../shared/i18n/translation";
import { startupConnection } from "../../shared/page-values";
import { render } from "../../shared/startup";
import { windowShortcuts } from "../../shared/ui/shortcuts";
import { CenteredText, Loading } from "../../shared/ui/status";
import { TitleBar } from "../../shared/ui/title-bar";

windowShortcuts();
const connection = startupConnection();

type Start = { config: BackupConfig | null; path: string };

function BackupPage(): ReactNode {
  const { t } = useTranslation();
  const [start, setStart] = useState<Start | null>(null);
  useEffect(() => {
    void (async () => {
      const command = await readBackupText(connection.cid, STORAGE_KEYS.command);
      const config = initialBackupConfig(connection, command);
      const path = await readBackupText(connection.cid, STORAGE_KEYS.path);
      setStart({ config, path });
    })();
  }, []);
  return (
    <>
      <TitleBar title={`${t("backup")} — ${connection.name}`} />
      <main className="page-body" style={{ flexDirection: "column" }}>
        {start === null ? <Loading /> : start.config === null ? (
          <CenteredText>{t("backupNotSupported").replace("{type}", () => connection.config.type)}</CenteredText>
        ) : (
          <BackupView connection={connection} initialConfig={start.config} initialPath={start.path} />
        )}
      </main>
    </>
  );
}

render(<BackupPage />);
