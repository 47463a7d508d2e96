// Starts the stand-in service on a free port and reads its addresses from the
// lines it prints at start.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

export interface RunningService {
  apiBase: string;
  controlBase: string;
  stop: () => Promise<void>;
}

const START_TIMEOUT_MS = 15_000;

// WENDRA_DEVSERVICE, else wendra-devservice in the first build folder of the repository.
export function findDevservice(repoRoot: string): string {
  const given = process.env.WENDRA_DEVSERVICE;
  if (given) return given;
  for (const dir of readdirSync(repoRoot).filter((d) => d.startsWith('build')).sort()) {
    const candidate = join(repoRoot, dir, 'wendra-devservice');
    if (existsSync(candidate)) return candidate;
  }
  throw new Error('wendra-devservice not found: build it or set WENDRA_DEVSERVICE');
}

export function startDevservice(program: string): Promise<RunningService> {
  const child: ChildProcess = spawn(program, ['--port', '0', '--control-port', '0', '--fast-hash', '--stream-delay-ms', '5'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  return new Promise((resolve, reject) => {
    let apiBase = '';
    const timer = setTimeout(() => {
      child.kill('SIGTERM');
      reject(new Error('wendra-devservice did not start in time'));
    }, START_TIMEOUT_MS);
    child.once('error', (error) => {
      clearTimeout(timer);
      reject(error);
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`wendra-devservice ended at start (exit ${code})`));
    });
    const lines = createInterface({ input: child.stdout! });
    lines.on('line', (line) => {
      const listening = /^Listening on (http:\/\/\S+)/.exec(line);
      const control = /^Control on (http:\/\/\S+)/.exec(line);
      if (listening) apiBase = listening[1];
      if (control && apiBase) {
        clearTimeout(timer);
        child.removeAllListeners('exit');
        resolve({
          apiBase,
          controlBase: control[1],
          stop: () =>
            new Promise((done) => {
              if (child.exitCode !== null) return done();
              child.once('exit', () => done());
              child.kill('SIGTERM');
            }),
        });
      }
    });
  });
}
