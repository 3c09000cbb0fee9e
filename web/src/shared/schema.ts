// A small schema validator for values read back from storage: each schema is a
// type guard, and combinators build records, lists and choices from them.

export type Schema<T> = (value: unknown) => value is T;
export type Infer<S> = S extends Schema<infer T> ? T : never;

const isPlainRecord = (v: unknown): v is Record<string, unknown> =>
  typeof v === "object" && v !== null && !Array.isArray(v);

export const s = {
  string: ((v) => typeof v === "string") as Schema<string>,
  number: ((v) => typeof v === "number" && Number.isFinite(v)) as Schema<number>,
  positiveNumber: ((v) => typeof v === "number" && Number.isFinite(v) && v > 0) as Schema<number>,
  boolean: ((v) => typeof v === "boolean") as Schema<boolean>,
  unknown: ((_v) => true) as Schema<unknown>,

  literal<const L extends readonly (string | number | boolean | null)[]>(...values: L): Schema<L[number]> {
    return (v): v is L[number] => values.some((x) => x === v);
  },

  array<T>(item: Schema<T>): Schema<T[]> {
    return (v): v is T[] => Array.isArray(v) && v.every((x) => item(x));
  },

  /** A record with at least these keys; other keys are allowed and kept. */
  object<Shape extends Record<string, Schema<unknown>>>(shape: Shape): Schema<{ [K in keyof Shape]: Infer<Shape[K]> }> {
    return (v): v is { [K in keyof Shape]: Infer<Shape[K]> } =>
      isPlainRecord(v) && Object.entries(shape).every(([key, check]) => check(Object.hasOwn(v, key) ? v[key] : undefined));
  },

  /** A record from text keys to values of one schema. */
  record<T>(value: Schema<T>): Schema<Record<string, T>> {
    return (v): v is Record<string, T> => isPlainRecord(v) && Object.values(v).every((x) => value(x));
  },

  union<A, B>(a: Schema<A>, b: Schema<B>): Schema<A | B> {
    return (v): v is A | B => a(v) || b(v);
  },
};
