// Small texts shown in place of content.
import type { ReactNode } from "react";
import iconUrl from "../../assets/icon.svg";
import { useTranslation } from "../i18n/translation";

export function Loading(): ReactNode {
  const { t } = useTranslation();
  return <div className="status-center" role="status">{t("loading")}</div>;
}

export function CenteredText({ children }: { children: ReactNode }): ReactNode {
  return <div className="status-center">{children}</div>;
}

export function CenteredParagraph({ children }: { children: ReactNode }): ReactNode {
  return <div className="status-center"><p className="status-paragraph selectable">{children}</p></div>;
}

export function ErrorText({ children }: { children: ReactNode }): ReactNode {
  return <div className="error-text selectable" role="alert">{children}</div>;
}

/** Only the logo itself drags the window: the empty body around it is the page's, not the frame's. */
export function EmptyLogo(): ReactNode {
  return (
    <div className="status-center">
      <img className="empty-logo" src={iconUrl} alt="" draggable={false} data-drag-region="" data-testid="empty-logo" />
    </div>
  );
}
