// Every plain text the `t` lookup resolves: the shared table (texts several
// pages or features use) and each feature's own table (src/features/texts.ts).
import { featureTextTables } from "../../features/texts";
import { plainTexts } from "./plain-texts";

type Tables = typeof featureTextTables;
type UnionToIntersection<U> = (U extends unknown ? (x: U) => void : never) extends (x: infer I) => void ? I : never;
type FeatureTexts = UnionToIntersection<Tables[keyof Tables]>;

export const texts = Object.assign({}, plainTexts, ...Object.values(featureTextTables)) as typeof plainTexts & FeatureTexts;
