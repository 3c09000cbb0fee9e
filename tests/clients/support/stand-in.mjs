// Starts one of our stand-ins for a service as a child process and hands
// back the first line it prints (its port or base URL); stop() ends it.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import path from 'node:path';

export const checkout = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
// Where the stand-ins are read from: the checkout, or the tree of altered
// copies that the fault check (faults/) names.
export const top = process.env.VELMORINE_STAND_IN_ROOT || checkout;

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
