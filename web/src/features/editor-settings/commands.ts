// The editor settings' font choice lists the system's font families.
import { invoke } from "../../shared/ipc";

export const SystemCommands = {
  fontFamilies: () => invoke<string[]>("font_families", {}),
};
