// The interface language; every window follows the change.
import type { ReactNode } from "react";
import { isLanguage, languageOptions } from "../../shared/i18n/language";
import { setLanguage, useTranslation } from "../../shared/i18n/translation";

export function LanguagePicker(): ReactNode {
  const { t, language } = useTranslation();
  return (
    <div className="row">
      <span className="row-label">{t("language")}</span>
      <select
        aria-label={t("language")}
        data-testid="language"
        value={language}
        onChange={(e) => isLanguage(e.target.value) && setLanguage(e.target.value)}
      >
        {languageOptions.map((option) => (
          <option key={option.value} value={option.value}>{option.name}</option>
        ))}
      </select>
    </div>
  );
}
