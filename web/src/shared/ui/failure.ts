// How a failed command reaches the user: an error box titled with the action.
import { errorText } from "../ipc";
import { t, type TextKey } from "../i18n/translation";
import { showMessageBox } from "./message-box";

export type FailureTitle = "error" | "saveFailed" | "deleteFailed" | "createFailed" | "importFailed" | "exportFailed";

export function showFailure(title: FailureTitle & TextKey, error: unknown): void {
  showMessageBox(t(title), errorText(error), "error");
}
