import { describe, expect, it } from "vitest";
import { banners, type BannerInputs } from "./banner_list";

describe("banners about this computer's key", () => {
  const base: BannerInputs = {
    status: "synced",
    pendingCount: 0,
    settings: undefined,
    appVersion: "1.0.0",
    phase: "ready",
    dismissedAnnouncement: null,
  };
  const locked = "Couldn't access platform secure storage: no provider";
  it.each<{ name: string; inputs: Partial<BannerInputs>; want: string[] }>([
    {
      // The service answers; texts wait for the key, and nothing says it is out of reach.
      name: "texts waiting for the key",
      inputs: { status: "waiting", pendingCount: 2, phase: "locked" },
      want: ["waiting:2 clips wait for this computer's encryption key.", "pairing"],
    },
    {
      name: "a credential store that cannot be read",
      inputs: { phase: "loading", keyError: locked, storeError: locked },
      want: [`keys:This computer's keys can't be read from the system keyring: ${locked}+hint`],
    },
    {
      name: "a failed registration while loading",
      inputs: { phase: "loading", keyError: "Server unreachable" },
      want: ["keys:This computer's encryption key isn't set up yet: Server unreachable"],
    },
    // Once locked or ready the pairing banner, the dialogs or a toast carry the error.
    {
      name: "an error while locked",
      inputs: { phase: "locked", keyError: "Pairing request was altered" },
      want: ["pairing"],
    },
  ])("$name", ({ inputs, want }) => {
    const list = banners({ ...base, ...inputs }).map((b) =>
      b.kind === "keys" ? `keys:${b.text}${b.hint ? "+hint" : ""}` : "text" in b ? `${b.kind}:${b.text}` : b.kind,
    );
    expect(list).toEqual(want);
  });
});
