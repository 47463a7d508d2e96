import { defineConfig } from 'vite';
import preact from '@preact/preset-vite';

// The program embeds every file of dist/, so the build keeps to one script,
// one style sheet, the fonts and the images of public/.
export default defineConfig({
  plugins: [preact()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    target: 'es2020',
  },
});
