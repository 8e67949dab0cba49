// A small stand-in for the test runner's API (describe, it, each, expect),
// so that the very same test files run inside a browser page. Matchers come
// from the runner's own expect library; only collection and reporting are ours.
import {
  ASYMMETRIC_MATCHERS_OBJECT,
  chai,
  GLOBAL_EXPECT,
  JestAsymmetricMatchers,
  JestChaiExpect,
  JestExtend,
  setState,
} from "@vitest/expect";

type Body = () => unknown;
interface Case {
  readonly name: string;
  readonly body: Body;
}
export interface Outcome {
  readonly name: string;
  readonly ok: boolean;
  readonly error?: string;
}

const cases: Case[] = [];
const path: string[] = [];

chai.use(JestExtend);
chai.use(JestChaiExpect);
chai.use(JestAsymmetricMatchers);

export const expect = Object.assign(
  (value: unknown, message?: string) => chai.expect(value, message),
  chai.expect,
  (globalThis as Record<symbol, object>)[ASYMMETRIC_MATCHERS_OBJECT],
);
(globalThis as Record<symbol, unknown>)[GLOBAL_EXPECT] = expect;
setState(
  { assertionCalls: 0, isExpectingAssertions: false, expand: false, testPath: "", currentTestName: "" },
  expect as unknown as Parameters<typeof setState>[1],
);

// printf-style placeholders take the case's values in order; $member takes a
// member of an object case, as the runner does.
function title(template: string, item: unknown): string {
  const args = Array.isArray(item) ? [...item] : [item];
  let named = template.replace(/%[sdifjo%]/g, (p) => {
    if (p === "%%") return "%";
    const value = args.shift();
    return p === "%j" || p === "%o" ? (JSON.stringify(value) ?? String(value)) : String(value);
  });
  if (item && typeof item === "object" && !Array.isArray(item)) {
    named = named.replace(/\$(\w+)/g, (_, key: string) => String((item as Record<string, unknown>)[key]));
  }
  return named;
}

const spread = (item: unknown): unknown[] => (Array.isArray(item) ? item : [item]);

function addCase(name: string, body: Body): void {
  cases.push({ name: [...path, name].join(" > "), body });
}

function addGroup(name: string, body: () => void): void {
  path.push(name);
  try {
    body();
  } finally {
    path.pop();
  }
}

export const it = Object.assign(addCase, {
  each: (items: readonly unknown[]) => (template: string, body: (...args: never[]) => unknown) => {
    for (const item of items) addCase(title(template, item), () => body(...(spread(item) as never[])));
  },
});
export const test = it;

export const describe = Object.assign(addGroup, {
  each: (items: readonly unknown[]) => (template: string, body: (...args: never[]) => void) => {
    for (const item of items) addGroup(title(template, item), () => body(...(spread(item) as never[])));
  },
});

/** Runs every collected case in order and reports each outcome. */
export async function runAll(report: (outcome: Outcome) => void): Promise<Outcome[]> {
  const outcomes: Outcome[] = [];
  for (const { name, body } of cases) {
    let outcome: Outcome;
    try {
      await body();
      outcome = { name, ok: true };
    } catch (error) {
      outcome = {
        name,
        ok: false,
        error: error instanceof Error ? `${error.message}\n${error.stack ?? ""}` : String(error),
      };
    }
    outcomes.push(outcome);
    report(outcome);
  }
  return outcomes;
}
