import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

const fonts = {
  'geist-latin-wght-normal.woff2': 'Geist-Variable',
  'geist-mono-latin-wght-normal.woff2': 'GeistMono-Variable',
} as Record<string, string>;

function fontName(names: readonly string[]): string | undefined {
  for (const name of names) {
    const base = name.split('/').pop() ?? name;
    if (fonts[base]) return fonts[base];
  }
  return undefined;
}

export default defineConfig({
  esbuild: { jsx: 'automatic' },
  resolve: {
    alias: {
      '@geist-files': fileURLToPath(new URL('./node_modules/@fontsource-variable/geist/files', import.meta.url)),
      '@geist-mono-files': fileURLToPath(
        new URL('./node_modules/@fontsource-variable/geist-mono/files', import.meta.url),
      ),
    },
  },
  server: { host: '127.0.0.1', port: 1420, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2020',
    modulePreload: { polyfill: false },
    // Inline data URLs would be blocked for fonts by the page policy; keep every asset a file.
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    rollupOptions: {
      output: {
        entryFileNames: 'assets/index-[hash].js',
        chunkFileNames: 'assets/index-[hash].js',
        assetFileNames: (info) => {
          const font = fontName([...(info.names ?? []), ...(info.originalFileNames ?? [])]);
          if (font) return `assets/${font}-[hash][extname]`;
          if ((info.names ?? []).some((n) => n.endsWith('.css'))) return 'assets/index-[hash][extname]';
          return 'assets/[name]-[hash][extname]';
        },
      },
    },
  },
  test: {
    environment: 'jsdom',
    globals: true,
    setupFiles: ['./vitest.setup.ts'],
    include: ['src/**/*.test.{ts,tsx}'],
    restoreMocks: true,
  },
});
