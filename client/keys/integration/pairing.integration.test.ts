// Pairing and unlocking between engines as devices of one account, on the
// real service.
import { describe, expect, it } from "vitest";
import { newDataKey, recoveryWordsFor } from "../../crypto";
import { AuthClient } from "../../service";
import { MemoryStore } from "../testing";
import { devicesOnService, type Device, kPassword, pairToCodes, until } from "./devices";

const { service, open } = devicesOnService();
let accounts = 0;

/** A new account with its first device ready. */
async function account(): Promise<{ email: string; first: Device }> {
  const email = `keys-${++accounts}@example.com`;
  return { email, first: await open(email, { signup: true }) };
}

describe("first device and restart", () => {
  it("registers a new key without replacing and finds it again after a restart without registering", async () => {
    const { email, first } = await account();
    expect(first.engine.getSnapshot().phase).toBe("ready");
    const saved = JSON.parse(first.store.text!) as Record<string, unknown>;
    expect(saved).toEqual({
      v: 2,
      userId: first.userId,
      key: first.engine.getSnapshot().ring.account!.key,
      previous: [],
    });
    const me = await first.client.me();
    expect(me!.e2ee.keyId).toBe(first.engine.getSnapshot().ring.account!.keyId);
    expect(me!.e2ee.publicKey).toBeTruthy();
    const restarted = await open(email, { store: new MemoryStore(first.store.text) });
    expect(restarted.engine.getSnapshot().phase).toBe("ready");
    expect(restarted.calls).not.toContain("registerKey");
  }, 60_000);
});

describe("pairing", () => {
  it("hands the account key over after both show the same code; a third device sees it claimed elsewhere", async () => {
    const { email, first } = await account();
    const fresh = await open(email);
    // Ready too, so that the only open request is the fresh device's.
    const third = await open(email, { store: new MemoryStore(first.store.text) });
    expect(fresh.engine.getSnapshot()).toMatchObject({ phase: "locked", keyChanged: false });
    const codes = await pairToCodes(first, fresh);
    expect(codes.requester).toMatch(/^\d{3} \d{3}$/);
    expect(codes.approver).toBe(codes.requester);
    const listed = (await third.client.list())!.pairings.find((p) => p.id === fresh.engine.getSnapshot().outgoing?.id);
    expect(listed?.claimedElsewhere).toBe(true);
    await third.feed();
    expect(third.engine.getSnapshot().incoming).toBeNull();
    fresh.engine.confirmCode();
    await first.engine.approveIncoming();
    await until(() => fresh.engine.getSnapshot().phase === "ready", 30_000, "the requester to be ready");
    expect(fresh.engine.getSnapshot().ring.account?.key).toBe(first.engine.getSnapshot().ring.account?.key);
  }, 90_000);

  it("deny turns the request down; dismiss leaves it open; a forgotten request is replaced", async () => {
    const { email, first } = await account();
    const fresh = await open(email);
    const second = await open(email, { store: new MemoryStore(first.store.text) });
    const id = fresh.engine.getSnapshot().outgoing!.id;
    await first.feed();
    first.engine.dismissIncoming();
    await first.feed();
    expect(first.engine.getSnapshot().incoming).toBeNull();
    expect((await first.client.list())!.pairings.map((p) => p.id)).toContain(id);
    await second.feed();
    second.engine.denyIncoming();
    await until(() => fresh.engine.getSnapshot().outgoing?.denied === true, 30_000, "the denial");
    await fresh.engine.retryPairing();
    const retried = fresh.engine.getSnapshot().outgoing!.id;
    expect(retried).not.toBe(id);
    // The service forgets the request: a new one starts without anyone asking.
    await fresh.client.e2ee.cancelPairing(retried);
    await until(
      () => {
        const now = fresh.engine.getSnapshot().outgoing?.id;
        return !!now && now !== retried;
      },
      30_000,
      "a new request",
    );
  }, 90_000);

  it("refuses a key from a device that missed a start over", async () => {
    const { email, first } = await account();
    const other = await open(email, { store: new MemoryStore(first.store.text) });
    await other.engine.reset();
    const fresh = await open(email);
    await pairToCodes(first, fresh);
    fresh.engine.confirmCode();
    const id = fresh.engine.getSnapshot().outgoing!.id;
    await first.engine.approveIncoming();
    await until(() => fresh.engine.getSnapshot().outgoing?.id !== id, 30_000, "a fresh request");
    expect(fresh.engine.getSnapshot()).toMatchObject({
      phase: "locked",
      error: "That device has an outdated key. Approve from a device that's up to date.",
    });
  }, 90_000);
});

describe("unlocking without another device", () => {
  it("recovery words, the older-key message and start over locking the other devices", async () => {
    const { email, first } = await account();
    const fresh = await open(email);
    const words = first.engine.recoveryWords()!.split(" ");
    const oldKey = first.engine.getSnapshot().ring.account!;
    await fresh.engine.recover(`${words.slice(0, 8).join("  ").toUpperCase()}\n${words.slice(8).join(" ")}  `);
    expect(fresh.engine.getSnapshot().phase).toBe("ready");
    await fresh.engine.reset();
    const locked = await open(email);
    await expect(locked.engine.recover(recoveryWordsFor(oldKey))).rejects.toThrow(
      "That recovery key is for a different (older) key of this account.",
    );
    await first.refresh();
    expect(first.engine.getSnapshot()).toMatchObject({ phase: "locked", keyChanged: true });
    expect(first.engine.getSnapshot().ring.byId.has(oldKey.keyId)).toBe(true);
  }, 90_000);

  it("unlocks an old account with its passphrase and registers the key it held", async () => {
    const email = `keys-legacy-${++accounts}@example.com`;
    const key = newDataKey();
    await new AuthClient(service().baseUrl).signup({ email, password: kPassword, deviceType: "desktop" });
    await service().admin("legacy", email, "--key", key.key, "--passphrase", "Crème brûlée", "--iterations", "100000");
    const old = await open(email);
    expect(old.engine.getSnapshot()).toMatchObject({ phase: "locked", legacy: true, outgoing: null });
    await expect(old.engine.unlockWithPassphrase("Crème brûlée ")).rejects.toThrow("That passphrase doesn't match");
    // Typed in decomposed form, the same passphrase.
    await old.engine.unlockWithPassphrase("Cre\u0300me bru\u0302le\u0301e");
    expect(old.engine.getSnapshot()).toMatchObject({ phase: "ready", legacy: false });
    expect(old.engine.getSnapshot().ring.account?.key).toBe(key.key);
    const me = await old.client.me();
    expect(me!.e2ee).toMatchObject({ keyId: key.keyId, legacy: null });
    expect(old.calls).not.toContain("startPairing");
  }, 90_000);
});
