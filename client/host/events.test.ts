import { describe, expect, it, vi } from "vitest";

import { EventHub } from "./events";

describe("EventHub", () => {
  it("hands the parsed payload to the listeners of that event only", () => {
    const hub = new EventHub();
    const texts: string[] = [];
    const focus: boolean[] = [];
    hub.listen<string>("clipboard-text", (t) => texts.push(t));
    hub.listen<boolean>("window-focus", (f) => focus.push(f));
    hub.deliver("clipboard-text", '"  a  "');
    hub.deliver("window-focus", "true");
    expect(texts).toEqual(["  a  "]);
    expect(focus).toEqual([true]);
  });

  it("stops calling a listener once it unsubscribes", () => {
    const hub = new EventHub();
    const seen: string[] = [];
    const stop = hub.listen<string>("clipboard-text", (t) => seen.push(t));
    hub.deliver("clipboard-text", '"a"');
    stop();
    hub.deliver("clipboard-text", '"b"');
    expect(seen).toEqual(["a"]);
  });

  it("drops a payload that is not JSON and survives a throwing listener", () => {
    const hub = new EventHub();
    const seen: string[] = [];
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    hub.listen("clipboard-text", () => {
      throw new Error("boom");
    });
    hub.listen<string>("clipboard-text", (t) => seen.push(t));
    hub.deliver("clipboard-text", "{not json");
    hub.deliver("clipboard-text", '"ok"');
    expect(seen).toEqual(["ok"]);
    expect(error).toHaveBeenCalledTimes(1);
    error.mockRestore();
  });
});
