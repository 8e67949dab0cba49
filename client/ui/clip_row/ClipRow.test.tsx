// @vitest-environment happy-dom
import { cleanup, render } from "@testing-library/preact";
import { afterEach, describe, expect, it } from "vitest";
import { makeClipRecord } from "../../service/testing";
import type { Clip } from "../shared/clip";
import { ClipRow } from "./ClipRow";

afterEach(cleanup);

const at = "2026-12-14T10:00:00Z";

function row(extra: Partial<Clip>) {
  const clip: Clip = { ...makeClipRecord({ id: "c1", createdAt: at, lastCopiedAt: at }), ...extra };
  const none = () => undefined;
  return render(
    <ClipRow
      clip={clip}
      now={Date.parse(at)}
      selected={false}
      copied={false}
      holding={false}
      isMac={false}
      getFileUrl={() => new Promise<string>(none)}
      holdPreview={() => none}
      onSelect={none}
      onCopy={none}
      onSave={none}
      onOpen={none}
      onTogglePin={none}
      onDelete={none}
      onOpenLink={none}
      onExcludeProgram={none}
    />,
  ).container;
}

describe("clip row", () => {
  it("counts the lines left out of a long code clip over the whole content", () => {
    // 300 lines of 30 characters: far past the 2,000 characters a row draws.
    const content = Array.from({ length: 300 }, (_, i) => `const value${i} = compute(${i});`.padEnd(30)).join("\n");
    const shown = row({ contentType: "code", content });
    expect(shown.querySelector(".more")?.textContent).toBe("… +292 lines");
    expect(shown.querySelector("pre")?.textContent?.split("\n")).toHaveLength(8);
  });

  it("draws names others chose isolated, with their controls shown", () => {
    const shown = row({
      contentType: "file",
      encrypted: true,
      teamId: "t1",
      author: "eve\u202E",
      file: { name: "invoice\u202Efdp.exe", mime: "application/octet-stream", size: 10 },
    });
    const names = [...shown.querySelectorAll("bdi")].map((node) => node.textContent);
    expect(names).toEqual(["eve[U+202E]", "invoice[U+202E]fdp.exe"]);
    expect(shown.textContent).not.toMatch(/\u202E/);
  });

  it.each([
    { encrypted: false, locked: undefined, marks: "not e2e|Not end-to-end encrypted" },
    { encrypted: true, locked: undefined, marks: "|End-to-end encrypted" },
    { encrypted: true, locked: true as const, marks: "|End-to-end encrypted. Unlock" },
  ])("marks encrypted $encrypted, locked $locked", ({ encrypted, locked, marks }) => {
    const shown = row({ encrypted, ...(locked ? { locked } : {}) });
    const [text, tip] = marks.split("|") as [string, string];
    const mark = [...shown.querySelectorAll(".meta [title]")].find((node) =>
      node.getAttribute("title")?.includes("encrypted"),
    );
    expect(mark?.getAttribute("title")).toContain(tip);
    expect(mark?.textContent).toBe(text);
  });
});
