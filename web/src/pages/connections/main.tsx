import "../../shared/boot/text";
import "../../shared/boot/startup";
import "../../features/connections/connections.css";
import type { ReactNode } from "react";
import { ConnectionManager } from "../../features/connections/manager";
import { render } from "../../shared/startup";
import { windowShortcuts } from "../../shared/ui/shortcuts";
import { TitleBar } from "../../shared/ui/title-bar";

function ConnectionsPage(): ReactNode {
  return (
    <>
      <TitleBar title="Velmorine" />
      <main className="page-body connections-page">
        <ConnectionManager />
      </main>
    </>
  );
}

windowShortcuts();
render(<ConnectionsPage />);
