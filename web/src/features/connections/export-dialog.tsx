// The export warning, with the choice to write secrets into the file. It is
// off by default: the file is not encrypted and tends to travel.
import { useState, type ReactNode } from "react";
import { useTranslation } from "../../shared/i18n/translation";
import { useFormTexts } from "../kinds/rows/form-texts";
import { Modal } from "./modal";

export function ExportDialog({ onExport, onClose }: { onExport: (includeSecrets: boolean) => void; onClose: () => void }): ReactNode {
  const { t } = useTranslation();
  const ft = useFormTexts();
  const [includeSecrets, setIncludeSecrets] = useState(false);
  return (
    <Modal title={t("export")} onClose={onClose} testId="export-dialog">
      <div className="modal-text warning">{t("exportConnectionDesc")}</div>
      <label className="modal-check">
        <input type="checkbox" checked={includeSecrets} onChange={(e) => setIncludeSecrets(e.target.checked)} />
        {ft("includeSecrets")}
      </label>
      <div className="modal-buttons">
        <button type="button" className="button" onClick={onClose}>{t("cancel")}</button>
        <button type="button" className="button primary" autoFocus onClick={() => { onClose(); onExport(includeSecrets); }}>{t("export")}</button>
      </div>
    </Modal>
  );
}
