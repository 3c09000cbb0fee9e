// See run.sh: serves a built test page folder with the stub server and writes its address to a file.
//   node serve.mjs DIST URL_FILE
import { writeFileSync } from "node:fs";
import { startServer } from "../../web/e2e/server.mjs";

const server = await startServer({ root: process.argv[2] + "/" });
writeFileSync(process.argv[3], server.url);
