// Starts one of our stand-ins for a service as a child process and hands
// back the first line it prints (its port or base URL); stop() ends it.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import path from 'node:path';

export const top = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');

export async function start(command, args, options = {}) {
  const child = spawn(command, args, { stdio: ['ignore', 'pipe', 'inherit'], ...options });
  const lines = createInterface({ input: child.stdout });
  const first = await new Promise((resolve, reject) => {
    lines.once('line', resolve);
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error(`${command} ${args.join(' ')} stopped with ${code}`)));
  });
  // Keep reading, so a chatty stand-in never blocks on a full pipe.
  lines.on('line', () => {});
  return {
    first,
    child,
    stop() {
      child.kill();
    },
  };
}
