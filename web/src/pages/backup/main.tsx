import "../../shared/boot/text";
import "../../shared/boot/startup";
import "../../styles/db.css";
import type { ReactNode } from "react";
import { useTranslation } from "../../shared/i18n/translation";
import { startupConnection } from "../../shared/page-values";
import { render } from "../../shared/startup";
import { windowShortcuts } from "../../shared/ui/shortcuts";
import { EmptyLogo } from "../../shared/ui/status";
import { TitleBar } from "../../shared/ui/title-bar";

windowShortcuts();
const connection = startupConnection();

function BackupPage(): ReactNode {
  const { t } = useTranslation();
  return (
    <>
      <TitleBar title={`${t("backup")} — ${connection.name}`} />
      <main className="page-body" style={{ flexDirection: "column" }}>
        <EmptyLogo />
      </main>
    </>
  );
}

render(<BackupPage />);
