// The settings window's General tab.
import type { ReactNode } from "react";
import { useTranslation } from "../../shared/i18n/translation";
import { About } from "./about";
import { Appearance } from "./appearance";
import { LanguagePicker } from "./language-picker";
import { Zoom } from "./zoom";

export function GeneralTab(): ReactNode {
  const { t } = useTranslation();
  return (
    <>
      <section>
        <div className="section-title">{t("general")}</div>
        <Appearance />
        <LanguagePicker />
        <Zoom />
      </section>
      <About />
    </>
  );
}
