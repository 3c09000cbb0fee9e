// The theme choice: auto follows the system, light and dark fix it for every window.
import { useEffect, useState, type ReactNode } from "react";
import { useTranslation } from "../../shared/i18n/translation";
import { showFailure } from "../../shared/ui/failure";
import { getTheme, setTheme, type Theme } from "./commands";

export function Appearance(): ReactNode {
  const { t } = useTranslation();
  const [theme, setCurrent] = useState<Theme | null>(null);
  useEffect(() => {
    getTheme().then(setCurrent, (e) => showFailure("error", e));
  }, []);
  const choose = (next: Theme) => {
    setTheme(next).then(() => setCurrent(next), (e) => showFailure("error", e));
  };
  return (
    <div className="row">
      <span className="row-label">{t("appearance")}</span>
      <div className="row-controls" role="radiogroup" aria-label={t("appearance")}>
        {(["auto", "light", "dark"] as const).map((value) => (
          <button
            key={value}
            className={theme === value ? "button active" : "button"}
            role="radio"
            aria-checked={theme === value}
            data-theme-option={value}
            onClick={() => choose(value)}
          >
            {value === "auto" ? t("auto") : value === "light" ? "☀" : "☾"}
          </button>
        ))}
      </div>
    </div>
  );
}
