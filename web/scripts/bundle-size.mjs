// Prints the size of every file of dist/ (raw and gzip) and the script total.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { gzipSync } from 'node:zlib';
import { fileURLToPath } from 'node:url';

const dist = fileURLToPath(new URL('../dist', import.meta.url));

function files(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? files(path) : [path];
  });
}

let scriptBytes = 0;
let scriptGzip = 0;
for (const path of files(dist).sort()) {
  const data = readFileSync(path);
  const gzip = gzipSync(data).length;
  if (path.endsWith('.js')) {
    scriptBytes += data.length;
    scriptGzip += gzip;
  }
  console.log(`${relative(dist, path).padEnd(48)} ${String(data.length).padStart(8)} B  gzip ${String(gzip).padStart(7)} B`);
}
console.log(`script bundle total: ${scriptBytes} B (${(scriptBytes / 1024).toFixed(1)} KiB), gzip ${scriptGzip} B`);
