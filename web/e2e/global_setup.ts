import { mkdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import type { TestProject } from 'vitest/node';
import { findDevservice, startDevservice } from './devservice';
import { serveFolder } from './static_server';

declare module 'vitest' {
  export interface ProvidedContext {
    pageUrl: string;
    apiBase: string;
    controlBase: string;
    screenshots: string;
  }
}

const webDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');

export default async function setup(project: TestProject) {
  const service = await startDevservice(findDevservice(resolve(webDir, '..')));
  try {
    // The page under test talks to this service instance; it is built apart
    // from dist/, which holds the build the program embeds.
    process.env.VITE_API_BASE = service.apiBase;
    process.env.VITE_WEB_APP_URL = service.apiBase;
    const outDir = join(webDir, 'test-results', 'e2e-dist');
    await build({ root: webDir, logLevel: 'warn', build: { outDir, emptyOutDir: true } });
    const server = await serveFolder(outDir);
    const screenshots = resolve(process.env.WENDRA_SCREENSHOTS ?? join(webDir, 'test-results', 'screenshots'));
    mkdirSync(screenshots, { recursive: true });
    project.provide('pageUrl', server.url);
    project.provide('apiBase', service.apiBase);
    project.provide('controlBase', service.controlBase);
    project.provide('screenshots', screenshots);
    return async () => {
      await server.close();
      await service.stop();
    };
  } catch (error) {
    await service.stop();
    throw error;
  }
}
