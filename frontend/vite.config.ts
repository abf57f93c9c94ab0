// Builds the page, one script bundle and one style sheet, plus the logos copied from public/, into the folder from
// which the native build makes its table of embedded files. Nothing else may land there: no source maps, no extra
// chunks, no polyfill files.
import { defineConfig } from "vite";

export default defineConfig({
  esbuild: { jsx: "automatic" },
  server: { port: 1420, strictPort: true },
  build: {
    outDir: "../dist",
    emptyOutDir: true,
    sourcemap: false,
    modulePreload: { polyfill: false },
    // Every asset is a file of its own under assets/ or ent/, never inlined into the bundle.
    assetsInlineLimit: 0,
  },
});
