// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, describe, expect, it } from "vitest";
import { dataKeyFromText, newKeySet, type KeySet } from "../../crypto";
import { fakeWorld, kFakeKeySnapshot } from "../../test/fakes/main_window";
import { ApprovalDialog } from "./ApprovalDialog";
import { PairingBanner } from "./PairingBanner";
import type { LegacyKeys, PairingKeys } from "../types";
import type { IncomingPairing } from "./ports";
import { StatusDialog } from "./StatusDialog";
import { UnlockDialog } from "./UnlockDialog";

afterEach(cleanup);

async function settle() {
  await act(async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  });
}

describe("pairing banner", () => {
  it.each<{
    name: string;
    snap: Partial<PairingKeys> | Partial<LegacyKeys>;
    texts: string[];
    click?: string;
    call?: string;
  }>([
    {
      name: "key reset elsewhere",
      snap: { keyChanged: true },
      texts: [
        "Your encryption key was reset on another device. Open vemtra on another signed-in device and approve this computer to read and send your encrypted clips.",
        "no other device?",
      ],
    },
    {
      name: "code to confirm",
      snap: { outgoing: { id: "p", code: "123456", confirmed: false, denied: false } },
      texts: ["123456"],
      click: "It matches",
      call: "confirmCode",
    },
    {
      name: "confirmed",
      snap: { outgoing: { id: "p", code: "123456", confirmed: true, denied: false } },
      texts: ["waiting for approval…"],
    },
    {
      name: "denied",
      snap: { outgoing: { id: "p", code: "1", confirmed: true, denied: true } },
      texts: ["The request was turned down on your other device."],
      click: "ask again",
      call: "retryPairing",
    },
    { name: "legacy", snap: { legacy: true }, texts: ["enter passphrase"] },
    {
      name: "an approver with an outdated key",
      snap: { error: "That device has an outdated key. Approve from a device that's up to date." },
      texts: ["That device has an outdated key. Approve from a device that's up to date."],
    },
  ])("$name", async ({ snap, texts, click, call }) => {
    const world = fakeWorld();
    render(
      <PairingBanner
        snapshot={{ ...kFakeKeySnapshot, phase: "locked", ...snap }}
        engine={world.deps.keys}
        onOpenUnlock={() => world.calls.push("unlock")}
      />,
    );
    for (const text of texts) expect(screen.getByText(text, { exact: false })).toBeTruthy();
    if (click) {
      fireEvent.click(screen.getByText(click, { exact: false }));
      await settle();
      expect(world.calls).toEqual([call]);
    }
  });
});

describe("unlock dialog", () => {
  function open(legacy: boolean) {
    const world = fakeWorld();
    const done: string[] = [];
    render(
      <UnlockDialog
        legacy={legacy}
        engine={world.deps.keys}
        onClose={() => done.push("closed")}
        onDone={(m) => done.push(m)}
      />,
    );
    return { world, done };
  }
  it.each([
    { legacy: true, placeholder: "old encryption passphrase", modes: 3 },
    { legacy: false, placeholder: "word word word …", modes: 2 },
  ])("legacy $legacy opens with $placeholder", ({ legacy, placeholder, modes }) => {
    open(legacy);
    expect(document.activeElement).toBe(screen.getByPlaceholderText(placeholder));
    expect(screen.getAllByRole("tab")).toHaveLength(modes);
  });

  it("a failed passphrase shows the mismatch text, keeps the text, and stays open", async () => {
    const { world, done } = open(true);
    world.failures.set("unlockWithPassphrase", "That passphrase doesn't match");
    const field = screen.getByPlaceholderText("old encryption passphrase");
    fireEvent.input(field, { target: { value: "pw" } });
    fireEvent.keyDown(field, { key: "Enter" });
    await settle();
    expect(screen.getByRole("alert").textContent).toBe("That passphrase doesn't match");
    expect((field as HTMLInputElement).value).toBe("pw");
    expect(done).toEqual([]);
  });

  it("start over checks the typed confirmation, then reports the new key", async () => {
    const { world, done } = open(false);
    fireEvent.click(screen.getByText("start over"));
    await settle();
    const field = screen.getByPlaceholderText('type "start over"');
    const submit = screen.getByText("Make a new key").closest("button") as HTMLButtonElement;
    fireEvent.input(field, { target: { value: "   " } });
    await settle();
    expect(submit.disabled).toBe(true);
    fireEvent.input(field, { target: { value: "start" } });
    fireEvent.keyDown(field, { key: "Enter" });
    await settle();
    expect(screen.getByRole("alert").textContent).toBe('Type "start over" to confirm');
    fireEvent.input(field, { target: { value: " START OVER " } });
    fireEvent.click(submit);
    await settle();
    expect(world.calls).toEqual(["reset"]);
    expect(done).toEqual(["New encryption key made. Approve your other devices from here.", "closed"]);
  });

  it("Escape does nothing while an unlock runs", async () => {
    const world = fakeWorld();
    let finish: () => void = () => undefined;
    const engine = { ...world.deps.keys, recover: () => new Promise<void>((resolve) => (finish = resolve)) };
    const closed: string[] = [];
    render(
      <UnlockDialog legacy={false} engine={engine} onClose={() => closed.push("closed")} onDone={() => undefined} />,
    );
    const field = screen.getByPlaceholderText("word word word …");
    fireEvent.input(field, { target: { value: "a b c" } });
    fireEvent.click(screen.getByText("Unlock"));
    await settle();
    fireEvent.keyDown(field, { key: "Escape" });
    fireEvent.mouseDown(document.querySelector(".dialog-layer") as Element);
    expect(closed).toEqual([]);
    finish();
    await settle();
    expect(closed).toEqual(["closed"]);
  });
});

describe("approval dialog", () => {
  const incoming = (stage: IncomingPairing["stage"], extra: Partial<IncomingPairing> = {}): IncomingPairing => ({
    id: "r",
    label: "",
    deviceType: "mobile",
    stage,
    code: stage === "code" || stage === "sending" ? "654321" : null,
    ...extra,
  });
  it.each([
    { stage: "prompt" as const, click: "It's me, continue", call: "claimIncoming", done: [] as string[] },
    { stage: "prompt" as const, click: "Not me", call: "denyIncoming", done: ["Request blocked"] },
    {
      stage: "code" as const,
      click: "It matches, approve",
      call: "approveIncoming",
      done: ["a phone can now read your clips"],
    },
    { stage: "code" as const, click: "Doesn't match", call: "denyIncoming", done: ["Request blocked"] },
  ])("$stage: $click", async ({ stage, click, call, done }) => {
    const world = fakeWorld();
    const reported: string[] = [];
    render(<ApprovalDialog incoming={incoming(stage)} engine={world.deps.keys} onDone={(m) => reported.push(m)} />);
    fireEvent.click(screen.getByText(click));
    await settle();
    expect(world.calls).toEqual([call]);
    expect(reported).toEqual(done);
  });
  it("names the device and shows the code; sending disables both buttons and Escape", async () => {
    const world = fakeWorld();
    render(
      <ApprovalDialog
        incoming={incoming("sending", { label: "Pixel" })}
        engine={world.deps.keys}
        onDone={() => undefined}
      />,
    );
    expect(screen.getByText("654321")).toBeTruthy();
    expect(screen.getByText(/^Does Pixel show the same code\?/)).toBeTruthy();
    for (const button of screen.getAllByRole("button")) expect((button as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(document.body, { key: "Escape" });
    await settle();
    expect(world.calls).toEqual([]);
  });
  it("Escape dismisses the request otherwise; a failure shows in place", async () => {
    const world = fakeWorld();
    world.failures.set("claimIncoming", "The request was already answered");
    render(<ApprovalDialog incoming={incoming("prompt")} engine={world.deps.keys} onDone={() => undefined} />);
    fireEvent.click(screen.getByText("It's me, continue"));
    await settle();
    expect(screen.getByRole("alert").textContent).toBe("The request was already answered");
    fireEvent.keyDown(document.body, { key: "Escape" });
    await settle();
    expect(world.calls).toEqual(["claimIncoming", "dismissIncoming"]);
  });
});

describe("status dialog", () => {
  function ringWithKey(): KeySet {
    const key = dataKeyFromText(btoa(String.fromCharCode(...new Uint8Array(32).fill(1))));
    return { ...newKeySet(), account: key, byId: new Map([[key.keyId, key]]) };
  }
  it("shows the fingerprint, the words in order, and copies them through copyText", async () => {
    const world = fakeWorld();
    const ring = ringWithKey();
    render(
      <StatusDialog
        snapshot={{ ...kFakeKeySnapshot, ring, migrating: true }}
        engine={world.deps.keys}
        copyText={world.deps.copyText}
        onClose={() => undefined}
      />,
    );
    const fp = (ring.account?.keyId ?? "").slice(0, 16).replace(/(.{4})(?=.)/g, "$1 ");
    expect(screen.getByText(fp)).toBeTruthy();
    expect(screen.getByText("encrypting clips saved before encryption was always on…", { exact: false })).toBeTruthy();
    fireEvent.click(screen.getByText("Show recovery key"));
    await settle();
    const items = Array.from(document.querySelectorAll(".word-grid li")).map((li) => li.textContent);
    expect(items).toHaveLength(24);
    expect(items[0]).toBe("1word1");
    expect(items[23]).toBe("24word24");
    fireEvent.click(screen.getByText("Copy"));
    await settle();
    expect(world.calls.at(-1)).toBe(`copyText ${Array.from({ length: 24 }, (_, i) => `word${i + 1}`).join(" ")}`);
    expect(screen.getByText("Copied")).toBeTruthy();
  });
});
