// A control that comes and goes as the user works (a "Clear" once a value is
// set, a raw toggle while the value is text) keeps its box while it is not
// offered: it is laid out but invisible and out of reach, so nothing beside
// or below it moves under the pointer when it appears. The stand-in carries
// no test id, so tests and the accessibility tree see the control only when
// it is offered.
import { cloneElement, isValidElement, type ReactElement, type ReactNode } from "react";

export function Reserved({ shown, children }: { shown: boolean; children: ReactElement }): ReactNode {
  if (shown) return children;
  const standIn = isValidElement(children) ? cloneElement(children as ReactElement<Record<string, unknown>>, { "data-testid": undefined }) : children;
  return <span className="reserved-slot" aria-hidden="true" inert>{standIn}</span>;
}
