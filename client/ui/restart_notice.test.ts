import { describe, expect, it } from "vitest";
import { takeRestartMark } from "./restart_notice";

describe("takeRestartMark", () => {
  it.each([
    ["a restart", "?restarted", true, "/index.html"],
    ["a restart with other parameters", "?a=1&restarted", true, "/index.html?a=1"],
    ["an ordinary load", "", false, undefined],
    ["a similar parameter", "?restartedx=1", false, undefined],
  ])("reads %s and clears only its own mark", (_, search, marked, replaced) => {
    const replacedWith: string[] = [];
    const history = {
      replaceState: (_data: unknown, _unused: string, url?: string | URL | null) => void replacedWith.push(String(url)),
    };
    expect(takeRestartMark({ search, pathname: "/index.html", hash: "" }, history)).toBe(marked);
    expect(replacedWith).toEqual(replaced === undefined ? [] : [replaced]);
  });
});
