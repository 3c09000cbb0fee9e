// Renders the application icon (web/src/assets/icon.svg) into the PNG sizes
// the desktop installs and the raw 64 x 64 RGBA pixels every window shows,
// with Debian's Chromium. Run from here after the SVG changes:
//   node render-icons.mjs   (needs web/node_modules: npm ci in web)
import { readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";

const here = new URL(".", import.meta.url).pathname;
const require = createRequire(new URL("../../../web/package.json", import.meta.url));
const { chromium } = require("playwright-core");
const svg = readFileSync(new URL("../../../web/src/assets/icon.svg", import.meta.url), "utf8");

const browser = await chromium.launch({ executablePath: process.env.VELMORINE_CHROMIUM ?? "/usr/bin/chromium", args: ["--no-sandbox", "--headless"] });
const page = await browser.newPage();
const render = (size) => page.evaluate(async ({ svg, size }) => {
  const image = new Image();
  image.src = `data:image/svg+xml;base64,${btoa(svg)}`;
  await image.decode();
  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = size;
  const g = canvas.getContext("2d");
  g.drawImage(image, 0, 0, size, size);
  const png = canvas.toDataURL("image/png").split(",")[1];
  const rgba = Array.from(g.getImageData(0, 0, size, size).data);
  return { png, rgba };
}, { svg, size });

for (const [name, size] of [["32x32", 32], ["64x64", 64], ["128x128", 128], ["128x128@2x", 256]]) {
  const { png, rgba } = await render(size);
  writeFileSync(`${here}${name}.png`, Buffer.from(png, "base64"));
  if (size === 64) writeFileSync(`${here}64x64.rgba`, Buffer.from(rgba));
}
await browser.close();
