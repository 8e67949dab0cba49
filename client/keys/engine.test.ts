import { describe, expect, it } from "vitest";
import { newDataKey, recoveryWordsFor } from "../crypto";
import { ApiError, type ServerKeyState } from "../service";
import { KeyEngine } from "./engine";
import { FakeClock, MemoryService, MemoryStore, settle } from "./testing";

const me = "11111111-1111-4111-8111-111111111111";
const recordOf = (key: string, previous: string[] = []) => JSON.stringify({ v: 2, userId: me, key, previous });

function setup(options: { text?: string; refreshMe?: () => Promise<ServerKeyState> } = {}) {
  const service = new MemoryService();
  const store = new MemoryStore(options.text);
  const clock = new FakeClock();
  const engine = new KeyEngine({
    api: service.api("this"),
    store,
    pins: new MemoryStore(),
    userId: me,
    refreshMe: options.refreshMe ?? (async () => service.state()),
    clock,
  });
  return { service, store, clock, engine };
}

describe("settling the stored key against the account", () => {
  it("makes, saves and registers the first key of a new account, saving before registering", async () => {
    const { service, store, engine } = setup();
    const release = service.hold("registerKey");
    const done = engine.update(service.state());
    await settle();
    // The key is in the store before the service hears of it.
    expect(JSON.parse(store.text!)).toMatchObject({ v: 2, userId: me, previous: [] });
    release();
    await done;
    const { key } = JSON.parse(store.text!) as { key: string };
    expect(service.calls.find((c) => c.name === "registerKey")?.args[0]).toMatchObject({ replace: false });
    expect(engine.getSnapshot()).toMatchObject({ phase: "ready", error: null });
    expect(engine.getSnapshot().ring.account?.key).toBe(key);
    expect(service.keyId).toBe(engine.getSnapshot().ring.account?.keyId);
  });

  it("registers on restart only when the service has no public key", async () => {
    const key = newDataKey();
    for (const [publicKey, registrations] of [
      ["pk", 0],
      [null, 1],
    ] as const) {
      const { service, engine } = setup({ text: recordOf(key.key) });
      service.keyId = key.keyId;
      service.publicKey = publicKey;
      await engine.update(service.state());
      expect(engine.getSnapshot().phase).toBe("ready");
      expect(service.count("registerKey")).toBe(registrations);
    }
  });

  it("locks, keeps the old key readable and asks to pair when the account key changed elsewhere", async () => {
    const old = newDataKey();
    const { service, store, engine } = setup({ text: recordOf(old.key) });
    service.keyId = newDataKey().keyId;
    await engine.update(service.state());
    const snapshot = engine.getSnapshot();
    expect(snapshot).toMatchObject({ phase: "locked", keyChanged: true, legacy: false });
    expect(snapshot.outgoing?.id).toBeTruthy();
    expect(snapshot.ring.byId.has(old.keyId)).toBe(true);
    expect(JSON.parse(store.text!).previous).toEqual([old.key]);
  });

  it("ends locked without overwriting the winner's key after a 409 on first registration", async () => {
    const winner = newDataKey();
    const { service, engine } = setup({
      refreshMe: async () => ({ keyId: winner.keyId, publicKey: "pk", legacy: null }),
    });
    service.failNext.set("registerKey", new ApiError("The account already has a key", 409, "conflict"));
    await engine.update(service.state());
    expect(engine.getSnapshot()).toMatchObject({ phase: "locked", keyChanged: false, error: null });
    expect(engine.getSnapshot().outgoing).not.toBeNull();
    expect(service.calls.filter((c) => c.name === "registerKey").map((c) => c.args[0])).toEqual([
      expect.objectContaining({ replace: false }),
    ]);
  });

  it("tries a failed first registration again at the next account refresh, with the key it saved", async () => {
    const { service, store, engine } = setup();
    service.failNext.set("registerKey", new ApiError("Service unavailable", 503, "http_error"));
    await engine.update(service.state());
    expect(engine.getSnapshot()).toMatchObject({ phase: "loading", error: "Service unavailable" });
    const saved = JSON.parse(store.text!).key as string;
    await engine.update(service.state());
    expect(engine.getSnapshot().phase).toBe("ready");
    expect(engine.getSnapshot().ring.account?.key).toBe(saved);
  });

  it("fails the update instead of saving over a record it could not read", async () => {
    const { service, store, engine } = setup({ text: recordOf(newDataKey().key) });
    store.loadFailure = "The credential store is locked";
    await engine.update(service.state());
    expect(engine.getSnapshot()).toMatchObject({
      phase: "loading",
      error: "The credential store is locked",
      storeError: "The credential store is locked",
    });
    expect(store.saved).toEqual([]);
    expect(service.count("registerKey")).toBe(0);
    // Once the store answers, the next try (an account refresh) settles and the store's error goes.
    store.loadFailure = null;
    await engine.update(service.state());
    expect(engine.getSnapshot()).toMatchObject({ phase: "ready", error: null, storeError: null });
  });

  it("records a stored key of the wrong length as the error and stays loading", async () => {
    const { service, engine } = setup({ text: recordOf("c2hvcnQ=") });
    service.keyId = newDataKey().keyId;
    await engine.update(service.state());
    expect(engine.getSnapshot()).toMatchObject({ phase: "loading", error: "Encryption keys are 32 bytes" });
  });

  it("starts a failed pairing request again after the poll interval", async () => {
    const { service, clock, engine } = setup();
    service.keyId = newDataKey().keyId;
    service.failNext.set("startPairing", new ApiError("Server unreachable", 0, "network"));
    await engine.update(service.state());
    expect(engine.getSnapshot()).toMatchObject({ phase: "locked", outgoing: null, error: "Server unreachable" });
    await clock.advance(1_500);
    expect(engine.getSnapshot().outgoing).not.toBeNull();
  });
});

describe("unlocking", () => {
  it("recovers from words typed loosely and refuses another key's words", async () => {
    const key = newDataKey();
    const { service, engine } = setup();
    service.keyId = key.keyId;
    await engine.update(service.state());
    const open = engine.getSnapshot().outgoing!.id;
    await expect(engine.recover(recoveryWordsFor(newDataKey()))).rejects.toThrow(
      "That recovery key is for a different (older) key of this account.",
    );
    await expect(engine.recover("abandon ".repeat(24))).rejects.toThrow("That isn't a valid recovery key");
    expect(engine.getSnapshot().phase).toBe("locked");
    const words = recoveryWordsFor(key).toUpperCase().split(" ");
    await engine.recover(`  ${words.slice(0, 12).join("  ")}\n${words.slice(12).join(" ")} `);
    expect(engine.getSnapshot()).toMatchObject({ phase: "ready", outgoing: null });
    expect(engine.recoveryWords()).toBe(recoveryWordsFor(key));
    expect(service.calls.some((c) => c.name === "cancelPairing" && c.args[0] === open)).toBe(true);
  });

  it("start over saves the new key before replacing the account's, and a failed save changes nothing", async () => {
    const key = newDataKey();
    const { service, store, engine } = setup({ text: recordOf(key.key) });
    service.keyId = key.keyId;
    service.publicKey = "pk";
    await engine.update(service.state());
    store.saveFailure = "The credential store is locked";
    await expect(engine.reset()).rejects.toBe("The credential store is locked");
    expect(service.keyId).toBe(key.keyId);
    store.saveFailure = null;
    await engine.reset();
    const saved = JSON.parse(store.text!) as { key: string; previous: string[] };
    expect(saved.previous).toEqual([key.key]);
    expect(service.keyId).toBe(engine.getSnapshot().ring.account?.keyId);
    expect(engine.getSnapshot().ring.byId.has(key.keyId)).toBe(true);
  });

  it("puts the old record back when start over's registration is refused", async () => {
    const key = newDataKey();
    const { service, store, engine } = setup({ text: recordOf(key.key) });
    service.keyId = key.keyId;
    service.publicKey = "pk";
    await engine.update(service.state());
    service.failNext.set("registerKey", new ApiError("Forbidden", 403, "forbidden"));
    await expect(engine.reset()).rejects.toThrow("Forbidden");
    expect(JSON.parse(store.text!)).toEqual({ v: 2, userId: me, key: key.key, previous: [], migrated: key.keyId });
    expect(engine.getSnapshot().ring.account?.keyId).toBe(key.keyId);
  });
});

describe("disposing", () => {
  it("publishes nothing once disposed while a pairing poll is in flight", async () => {
    const { service, clock, engine } = setup();
    service.keyId = newDataKey().keyId;
    await engine.update(service.state());
    let calls = 0;
    engine.subscribe(() => calls++);
    const release = service.hold("getPairing");
    await clock.advance(1_500);
    expect(service.count("getPairing")).toBe(1);
    const before = engine.getSnapshot();
    engine.dispose();
    service.pairings.clear();
    release();
    await clock.advance(10_000);
    expect(engine.getSnapshot()).toBe(before);
    expect(calls).toBe(0);
    expect(service.count("getPairing")).toBe(1);
    expect(service.count("startPairing")).toBe(1);
  });
});

describe("a request left open", () => {
  it("is cancelled when the account's key turns out to be the stored one", async () => {
    const key = newDataKey();
    const { service, engine } = setup({ text: recordOf(key.key) });
    service.keyId = newDataKey().keyId;
    service.publicKey = "pk";
    await engine.update(service.state());
    const open = engine.getSnapshot().outgoing!.id;
    service.keyId = key.keyId;
    await engine.update(service.state());
    expect(engine.getSnapshot()).toMatchObject({ phase: "ready", outgoing: null, keyChanged: false });
    expect(service.pairings.has(open)).toBe(false);
  });
});

describe("a service that never answers", () => {
  it("fails a key registration after the call limit, and later operations still run", async () => {
    const { service, clock, engine } = setup();
    service.hold("registerKey");
    let settled: unknown = "pending";
    const first = engine.update(service.state()).then(
      () => (settled = "resolved"),
      (error: unknown) => (settled = error),
    );
    await clock.advance(19_999);
    expect(settled).toBe("pending");
    await clock.advance(1);
    await first;
    expect(engine.getSnapshot().phase).not.toBe("ready");
    expect(settled === "resolved" ? engine.getSnapshot().error : (settled as Error).message).toBe("Server unreachable");
  });

  it("gives up a pairing poll after the call limit and polls again", async () => {
    const { service, clock, engine } = setup();
    service.keyId = newDataKey().keyId;
    await engine.update(service.state());
    service.hold("getPairing");
    await clock.advance(1_500);
    expect(service.count("getPairing")).toBe(1);
    await clock.advance(20_000 + 1_500);
    expect(service.count("getPairing")).toBe(2);
  });
});
