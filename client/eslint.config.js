import js from "@eslint/js";
import tseslint from "typescript-eslint";

// The Client's layers, one entry per folder: the folder and the folders it
// must never import, because they sit above it (or beside it, for screens,
// which share only ui/shared). The bottom layers name every folder above.
const kStoresAndEdges = ["session", "sync", "files", "keys", "host"];
const kUi = ["ui", "bench"];
const kLayers = [
  ["ui/app_root", []],
  ["ui/main_window", ["app_root", "viewer", "welcome", "sign_in", "account"]],
  [
    "ui/viewer",
    ["app_root", "main_window", "welcome", "sign_in", "account", "clip_row", "composer", "title_bar", "team_members"],
  ],
  ["ui/welcome", ["app_root", "main_window", "viewer", "account", "clip_row", "composer", "team_members"]],
  [
    "ui/account",
    ["app_root", "main_window", "viewer", "welcome", "sign_in", "clip_row", "composer", "title_bar", "team_members"],
  ],
  [
    "ui/clip_row",
    ["app_root", "main_window", "viewer", "welcome", "sign_in", "account", "composer", "title_bar", "team_members"],
  ],
  [
    "ui/composer",
    ["app_root", "main_window", "viewer", "welcome", "sign_in", "account", "clip_row", "title_bar", "team_members"],
  ],
  [
    "ui/sign_in",
    ["app_root", "main_window", "viewer", "welcome", "account", "clip_row", "composer", "title_bar", "team_members"],
  ],
  [
    "ui/title_bar",
    ["app_root", "main_window", "viewer", "welcome", "sign_in", "account", "clip_row", "composer", "team_members"],
  ],
  [
    "ui/toasts",
    ["app_root", "main_window", "viewer", "welcome", "sign_in", "account", "clip_row", "composer", "team_members"],
  ],
  [
    "ui/capture_settings",
    [
      "app_root",
      "main_window",
      "viewer",
      "welcome",
      "sign_in",
      "account",
      "clip_row",
      "composer",
      "title_bar",
      "team_members",
    ],
  ],
  [
    "ui/team_members",
    ["app_root", "main_window", "viewer", "welcome", "sign_in", "account", "clip_row", "composer", "title_bar"],
  ],
  [
    "keys/dialogs",
    ["app_root", "main_window", "viewer", "welcome", "sign_in", "account", "clip_row", "composer", "team_members"],
  ],
  [
    "ui/shared",
    [
      "app_root",
      "main_window",
      "viewer",
      "welcome",
      "sign_in",
      "account",
      "clip_row",
      "composer",
      "title_bar",
      "toasts",
      "team_members",
    ],
  ],
  ["session", [...kUi]],
  ["sync", [...kUi, "session"]],
  ["files", [...kUi, "session"]],
  ["keys", [...kUi, "session", "files"]],
  ["host", [...kUi, "session", "sync", "files", "keys"]],
  ["service", [...kUi, ...kStoresAndEdges]],
  ["crypto", [...kUi, ...kStoresAndEdges, "service"]],
  ["base", [...kUi, ...kStoresAndEdges, "service", "crypto"]],
];

/** Product code never imports the test fixtures; tests and their helpers may. */
const kTestFiles = ["**/*.test.ts", "**/*.test.tsx", "**/testing.ts", "**/integration/**", "**/test/**"];

function layerRule([folder, above]) {
  const group = [...above, "test"].flatMap((name) => [`**/${name}`, `**/${name}/**`]);
  return {
    files: [`${folder}/**/*.ts`, `${folder}/**/*.tsx`],
    ignores: [...kTestFiles, ...(folder === "keys" ? ["keys/dialogs/**"] : [])],
    rules: {
      "no-restricted-imports": [
        "error",
        { patterns: [{ group, message: `${folder} may not import this: imports only go down the layers.` }] },
      ],
    },
  };
}

export default tseslint.config(
  { ignores: ["dist/**", "node_modules/**"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    languageOptions: {
      globals: {
        window: "readonly",
        document: "readonly",
        console: "readonly",
        globalThis: "readonly",
      },
    },
    rules: {
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
    },
  },
  {
    // Node scripts: test and bench drivers.
    files: ["**/*.mjs"],
    languageOptions: { globals: { process: "readonly", Buffer: "readonly", URL: "readonly" } },
  },
  ...kLayers.map(layerRule),
);
