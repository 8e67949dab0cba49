/// <reference types="vitest/config" />
import { defineConfig, type Plugin } from "vite";

// The host's scheme answers with a content type that carries a charset
// parameter, and WebKit then refuses the file as a stylesheet; the styles go
// into the document itself (inline styles are allowed), font URLs adjusted.
// `crossorigin` is dropped too: every asset is same-origin.
const inlineStyles: Plugin = {
  name: "inline-styles",
  enforce: "post",
  transformIndexHtml: (html) => html.replace(/ crossorigin(="[^"]*")?/g, ""),
  generateBundle(_options, bundle) {
    const page = bundle["index.html"];
    const sheet = bundle["assets/index.css"];
    if (page?.type !== "asset" || sheet?.type !== "asset") return;
    const css = String(sheet.source).replace(/url\(\.\//g, "url(./assets/");
    page.source = String(page.source).replace(
      /<link rel="stylesheet" href="\.\/assets\/index\.css">/,
      () => `<style>${css}</style>`,
    );
    delete bundle["assets/index.css"];
  },
};

// The host embeds dist/ and serves it from its own scheme, so every asset
// path is relative and file names are stable between builds.
export default defineConfig({
  root: "assets",
  base: "./",
  publicDir: false,
  plugins: [inlineStyles],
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
