import '@testing-library/jest-dom/vitest';
import { cleanup } from '@testing-library/preact';
import { afterEach, vi } from 'vitest';

afterEach(() => {
  cleanup();
  localStorage.clear();
  delete window.__WENDRA__;
  vi.unstubAllGlobals();
  vi.useRealTimers();
  vi.restoreAllMocks();
});
