// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, describe, expect, it } from "vitest";
import type { SendTarget } from "../../service";
import { FakeClock } from "../../base/testing";
import { Composer, type ComposerProps } from "./Composer";

afterEach(cleanup);

const teams = [
  { id: "t1", name: "Ops", memberCount: 1 },
  { id: "t2", name: "Design", memberCount: 3 },
];

async function settle() {
  await act(async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  });
}

function setup(overrides: Partial<ComposerProps> = {}) {
  const clock = new FakeClock();
  const calls: string[] = [];
  let answer: (value: "sent" | "queued" | "waiting") => void = () => undefined;
  let fail: (error: Error) => void = () => undefined;
  const props: ComposerProps = {
    target: "all",
    teams,
    onChangeTarget: (t: SendTarget) => void calls.push(`target ${t}`),
    onSend: (text, target) => {
      calls.push(`send ${JSON.stringify(text)} ${target}`);
      return new Promise((resolve, reject) => {
        answer = resolve;
        fail = reject;
      });
    },
    onFiles: (files) => void calls.push(`files ${files.map((f) => f.name).join(",")}`),
    upload: null,
    clock,
    ...overrides,
  };
  render(<Composer {...props} />);
  const field = screen.getByPlaceholderText(/Send to/) as HTMLTextAreaElement;
  const type = (value: string) => fireEvent.input(field, { target: { value } });
  return {
    clock,
    calls,
    field,
    type,
    answer: (v: "sent" | "queued" | "waiting") => answer(v),
    fail: (e: Error) => fail(e),
  };
}

describe("sending typed text", () => {
  it("sends the text as typed, clears it and shows sent for 1.5 s", async () => {
    const c = setup({ target: "team:t2" });
    c.type("  hello\n");
    fireEvent.keyDown(c.field, { key: "Enter" });
    expect(screen.getByText("sending")).toBeTruthy();
    // A second Enter while the first runs does nothing.
    fireEvent.keyDown(c.field, { key: "Enter" });
    c.answer("sent");
    await settle();
    expect(c.calls).toEqual(['send "  hello\\n" team:t2']);
    expect(c.field.value).toBe("");
    expect(screen.getByText("sent")).toBeTruthy();
    act(() => c.clock.advanceSync(1_500));
    expect(screen.queryByText("sent")).toBeNull();
  });

  it.each([
    { text: "  \n \n", sends: false },
    { text: "x", sends: true },
  ])("“$text” sends: $sends", ({ text, sends }) => {
    const c = setup();
    c.type(text);
    fireEvent.keyDown(c.field, { key: "Enter" });
    expect(c.calls.length > 0).toBe(sends);
    expect(c.field.value).toBe(text);
  });

  it("Shift+Enter and a composition in progress do not send", () => {
    const c = setup();
    c.type("x");
    fireEvent.keyDown(c.field, { key: "Enter", shiftKey: true });
    fireEvent.keyDown(c.field, { key: "Enter", isComposing: true });
    expect(c.calls).toEqual([]);
  });

  it("a text waiting for this computer's key says so, not that it is offline", async () => {
    const c = setup();
    c.type("x");
    fireEvent.keyDown(c.field, { key: "Enter" });
    c.answer("waiting");
    await settle();
    expect(screen.getByText("waiting for key").getAttribute("title")).toBe(
      "This computer is still getting its encryption key. It sends automatically once it has it.",
    );
    expect(screen.queryByTitle(/offline/)).toBeNull();
  });

  it("a failed send keeps the text; queued shows for 3 s", async () => {
    const c = setup();
    c.type("x");
    fireEvent.keyDown(c.field, { key: "Enter" });
    c.fail(new Error("offline"));
    await settle();
    expect(c.field.value).toBe("x");
    fireEvent.keyDown(c.field, { key: "Enter" });
    c.answer("queued");
    await settle();
    expect(screen.getByTitle("You're offline. It sends automatically when the connection is back.")).toBeTruthy();
    act(() => c.clock.advanceSync(2_999));
    expect(screen.queryByText("queued")).toBeTruthy();
    act(() => c.clock.advanceSync(1));
    expect(screen.queryByText("queued")).toBeNull();
  });

  it.each([
    ["one", 1],
    ["1\n2\n3", 3],
    ["1\n2\n3\n4\n5\n6\n7", 5],
  ])("%j shows %i rows", (text, rows) => {
    const c = setup();
    c.type(text);
    expect(Number(c.field.getAttribute("rows"))).toBe(rows);
  });

  it("pasted files go to the upload queue and leave the text alone", () => {
    const c = setup();
    c.type("keep");
    const files = [new File(["a"], "a.png")];
    const event = new Event("paste", { bubbles: true, cancelable: true });
    Object.defineProperty(event, "clipboardData", { value: { files } });
    c.field.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    expect(c.calls).toEqual(["files a.png"]);
    expect(c.field.value).toBe("keep");
  });
});

describe("target menu", () => {
  it("lists targets with member counts, wraps arrows, and keeps keys from the window", async () => {
    const c = setup({ target: "desktop" });
    let windowKeys = 0;
    const count = () => windowKeys++;
    window.addEventListener("keydown", count);
    fireEvent.click(
      screen.getByTitle("Sending to: all devices. Click to change.".replace("all devices", "computers only")),
    );
    await settle();
    expect(screen.getByText("1 person")).toBeTruthy();
    expect(screen.getByText("3 people")).toBeTruthy();
    const items = screen.getAllByRole("menuitemradio");
    expect(document.activeElement).toBe(items[2]);
    (items[4] as HTMLElement).focus();
    fireEvent.keyDown(items[4] as HTMLElement, { key: "ArrowDown" });
    expect(document.activeElement).toBe(items[0]);
    fireEvent.keyDown(items[0] as HTMLElement, { key: "ArrowUp" });
    expect(document.activeElement).toBe(items[4]);
    fireEvent.keyDown(items[4] as HTMLElement, { key: "Escape" });
    await settle();
    window.removeEventListener("keydown", count);
    expect(windowKeys).toBe(0);
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.activeElement).toBe(c.field);
  });

  it("choosing an item stores it and returns to the text field", async () => {
    const c = setup();
    fireEvent.click(screen.getByTitle("Sending to: all devices. Click to change."));
    await settle();
    fireEvent.click(screen.getByText("Team: \u2068Ops\u2069"));
    await settle();
    expect(c.calls).toEqual(["target team:t1"]);
    expect(document.activeElement).toBe(c.field);
  });
});

describe("upload strip", () => {
  it.each([
    { upload: { name: "big.mov", progress: 0.456, queued: 2 }, text: "46% · 2 more" },
    { upload: { name: "a", progress: 1, queued: 0 }, text: "100%" },
  ])("$text", ({ upload, text }) => {
    setup({ upload });
    expect(document.querySelector(".upload-percent")?.textContent).toBe(text);
    expect(screen.getByText(upload.name)).toBeTruthy();
  });
});
