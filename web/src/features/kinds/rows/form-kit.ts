// What a kind module's General rows are built with: the form's context, its
// row builders and its field components, handed over by the form so that the
// kind modules (read by every page) import none of the form's code themselves.
import type { ReactNode } from "react";
import type { TextKey } from "../../../shared/i18n/translation";
import type { openUrl } from "../../../shared/ui/clipboard";
import type { ConnectionItem, Options, Path } from "./connection-options";
import type { ConnectionType } from "../kinds";
import type { FormTextKey } from "./form-texts";

/** The item a form edits, and how its rows read and change it. */
export interface FormContext {
  item: ConnectionItem;
  kind: ConnectionType;
  o: Options;
  get: (path: Path) => unknown;
  set: (path: Path, value: unknown) => void;
  t: (key: TextKey) => string;
  ft: (key: FormTextKey) => string;
}

export interface TextRowOptions { placeholder?: string; nullable?: boolean; title?: string }
export interface PathRowOptions { label?: string; directory?: boolean; placeholder?: string; at?: Path }

export interface RowProps { label: string; children: ReactNode; testId?: string }
export interface NoteProps { children: ReactNode; warning?: boolean }
export interface SwitchProps { label: string; first: string; second: string; value: boolean; onChange: (v: boolean) => void }
export interface SelectFieldProps<T extends string> {
  label: string; value: T; options: readonly { value: T; label: string }[]; onChange: (v: T) => void; disabled?: boolean;
}
export interface FileButtonProps {
  name: string; setName?: string; value: unknown; onChange: (text: string | null) => void; cleared?: string | null;
  /** The button writes whatever the pick gives: a cancel or a failed read writes null. */
  nullOnCancel?: boolean;
}
export interface CheckboxRowProps { label: string; value: boolean; onChange: (v: boolean) => void }

export interface FormRowKit {
  /** The rows so far (the name row); a kind's rows are pushed after it. */
  rows: ReactNode[];
  c: FormContext;
  t: FormContext["t"];
  ft: FormContext["ft"];
  text: (c: FormContext, label: string, path: Path, extra?: TextRowOptions) => ReactNode;
  secret: (c: FormContext, label: string, path: Path, nullable?: boolean) => ReactNode;
  path: (c: FormContext, opts?: PathRowOptions) => ReactNode;
  /** Host and port, with the kind's default port as placeholder. */
  hostPort: (c: FormContext) => ReactNode;
  /** The HTTP/HTTPS switch of the `protocol` option. */
  protocolSwitch: (c: FormContext) => ReactNode;
  accountPlaceholder: (c: FormContext) => string;
  openUrl: typeof openUrl;
  Row: (props: RowProps) => ReactNode;
  Note: (props: NoteProps) => ReactNode;
  Switch: (props: SwitchProps) => ReactNode;
  SelectField: <T extends string>(props: SelectFieldProps<T>) => ReactNode;
  FileButton: (props: FileButtonProps) => ReactNode;
  CheckboxRow: (props: CheckboxRowProps) => ReactNode;
}
