/// <reference types="vitest/config" />
import { defineConfig, type Plugin } from "vite";

// `crossorigin` is dropped: every asset is same-origin.
const sameOrigin: Plugin = {
  name: "same-origin",
  enforce: "post",
  transformIndexHtml: (html) => html.replace(/ crossorigin(="[^"]*")?/g, ""),
};

// The host embeds dist/ and serves it from its own scheme, so every asset
// path is relative and file names are stable between builds.
export default defineConfig({
  root: "assets",
  base: "./",
  publicDir: false,
  plugins: [sameOrigin],
  build: {
    outDir: "../dist",
    emptyOutDir: true,
    target: "es2022",
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rollupOptions: {
      output: {
        entryFileNames: "assets/[name].js",
        chunkFileNames: "assets/[name].js",
        assetFileNames: "assets/[name][extname]",
      },
    },
  },
  test: {
    root: ".",
    include: ["**/*.test.ts", "**/*.test.tsx"],
    exclude: ["node_modules/**", "dist/**"],
  },
});
