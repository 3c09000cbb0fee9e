// The application theme, kept by the back end for every window.
import { invoke } from "../../shared/ipc";

export type Theme = "auto" | "light" | "dark";

export const getTheme = () => invoke<Theme>("get_theme", {});
export const setTheme = (theme: Theme) => invoke<null>("set_theme", { theme });
