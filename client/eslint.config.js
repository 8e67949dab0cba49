import js from "@eslint/js";
import tseslint from "typescript-eslint";

// The Client's layers, as scripts/check-layers orders them, top to bottom: a
// folder may import only the rows below its own. Folders in one row sit
// beside each other and may not import one another either.
const kTop = ["ui", "bench"];
const kStack = [["session"], ["files"], ["sync"], ["keys"], ["service", "host"], ["crypto"], ["base"]];

// The screens above them share only ui/shared and never import each other,
// except the screens that are made of others (`kMadeOf`). The encryption
// dialogs kept beside the keys are screens too.
const kScreens = [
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
  "capture_settings",
  "team_members",
];
const kMadeOf = {
  app_root: kScreens,
  main_window: ["clip_row", "composer", "title_bar", "capture_settings", "team_members"],
  welcome: ["sign_in", "title_bar"],
};

const kLayers = [
  ...[...kScreens, "shared"].map((screen) => [
    `ui/${screen}`,
    kScreens.filter((other) => other !== screen && !(kMadeOf[screen] ?? []).includes(other)),
  ]),
  ["keys/dialogs", kScreens],
  ...kStack.flatMap((row, depth) =>
    row.map((folder) => [
      folder,
      [...kTop, ...kStack.slice(0, depth).flat(), ...row.filter((other) => other !== folder)],
    ]),
  ),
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
