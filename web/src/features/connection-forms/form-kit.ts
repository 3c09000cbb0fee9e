// What a kind module's General rows are built with: the form's context, its
// row builders and its field components, handed over by the form so that the
// kind modules (read by every page) import none of the form's code themselves.
import type { ReactNode } from "react";
import type { TextKey } from "../../shared/i18n/translation";
import type { openUrl } from "../../shared/ui/clipboard";
import type { ConnectionItem, Options } from "./defaults";
import type { Path } from "./edit";
import type { CheckboxRow, FileButton, Note, Row, SelectField, Switch } from "./fields";
import type { Kind } from "./kinds";
import type { FormTextKey } from "./texts";

/** The item a form edits, and how its rows read and change it. */
export interface FormContext {
  item: ConnectionItem;
  kind: Kind;
  o: Options;
  get: (path: Path) => unknown;
  set: (path: Path, value: unknown) => void;
  t: (key: TextKey) => string;
  ft: (key: FormTextKey) => string;
}

export interface TextRowOptions { placeholder?: string; nullable?: boolean; title?: string }
export interface PathRowOptions { label?: string; directory?: boolean; placeholder?: string; at?: Path }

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
  Row: typeof Row;
  Note: typeof Note;
  Switch: typeof Switch;
  SelectField: typeof SelectField;
  FileButton: typeof FileButton;
  CheckboxRow: typeof CheckboxRow;
}
