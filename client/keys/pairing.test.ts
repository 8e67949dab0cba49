import { describe, expect, it } from "vitest";
import { ApiError } from "../service";
import { dataKeyFromText, newDataKey, pairCommit, publicKeyText, newIdentity, secureRandom } from "../crypto";
import { KeyEngine } from "./engine";
import { kBlockedMessage } from "./approver";
import { kAlteredMessage, kOutdatedMessage } from "./requester";
import { FakeClock, MemoryService, MemoryStore } from "./testing";

const me = "11111111-1111-4111-8111-111111111111";

/** One account: `old` ready with the account key, `fresh` locked with a request open. */
async function twoDevices(options: { approverKey?: string } = {}) {
  const service = new MemoryService();
  const clock = new FakeClock();
  const key = newDataKey();
  service.keyId = key.keyId;
  service.publicKey = "pk";
  const make = (device: string, text?: string) =>
    new KeyEngine({
      api: service.api(device),
      store: new MemoryStore(text),
      pins: new MemoryStore(),
      userId: me,
      refreshMe: async () => service.state(),
      clock,
    });
  const approverKey = options.approverKey ?? key.key;
  const old = make("old", JSON.stringify({ v: 2, userId: me, key: approverKey, previous: [] }));
  const fresh = make("fresh");
  if (approverKey === key.key) await old.update(service.state());
  else await forceReady(old, service, approverKey);
  await fresh.update(service.state());
  return { service, clock, key, old, fresh };
}

// An approver that still believes in a key the account replaced since.
async function forceReady(engine: KeyEngine, service: MemoryService, stale: string) {
  const current = { keyId: service.keyId, publicKey: service.publicKey };
  service.keyId = dataKeyFromText(stale).keyId;
  await engine.update(service.state());
  service.keyId = current.keyId;
  service.publicKey = current.publicKey;
}

async function toCodes(setup: Awaited<ReturnType<typeof twoDevices>>) {
  const { service, clock, old, fresh } = setup;
  old.onPairings(service.summaries("old"));
  expect(old.getSnapshot().incoming).toMatchObject({ stage: "prompt", code: null });
  await old.claimIncoming();
  expect(old.getSnapshot().incoming?.stage).toBe("waiting");
  await clock.advance(1_500);
  await clock.advance(1_500);
  return { approver: old.getSnapshot().incoming?.code, requester: fresh.getSnapshot().outgoing?.code };
}

describe("pairing two devices of one account", () => {
  it("shows the same code on both and hands the key over, confirmed before the box arrives", async () => {
    const setup = await twoDevices();
    const { clock, key, old, fresh } = setup;
    const codes = await toCodes(setup);
    expect(codes.requester).toMatch(/^\d{3} \d{3}$/);
    expect(codes.approver).toBe(codes.requester);
    fresh.confirmCode();
    expect(fresh.getSnapshot().outgoing?.confirmed).toBe(true);
    await old.approveIncoming();
    expect(old.getSnapshot().incoming).toBeNull();
    await clock.advance(1_500);
    expect(fresh.getSnapshot()).toMatchObject({ phase: "ready", outgoing: null });
    expect(fresh.getSnapshot().ring.account?.key).toBe(key.key);
  });

  it("waits for the user's confirmation when the box arrives first", async () => {
    const setup = await twoDevices();
    const { service, clock, old, fresh } = setup;
    await toCodes(setup);
    await old.approveIncoming();
    await clock.advance(3_000);
    expect(fresh.getSnapshot().phase).toBe("locked");
    expect(service.count("cancelPairing", "fresh")).toBe(0);
    fresh.confirmCode();
    await clock.advance(0);
    expect(fresh.getSnapshot().phase).toBe("ready");
  });

  it("refuses a key the account has replaced and starts a fresh request", async () => {
    const setup = await twoDevices({ approverKey: newDataKey().key });
    const { service, clock, old, fresh } = setup;
    const first = fresh.getSnapshot().outgoing!.id;
    await toCodes(setup);
    fresh.confirmCode();
    await old.approveIncoming();
    await clock.advance(1_500);
    expect(fresh.getSnapshot()).toMatchObject({ phase: "locked", error: kOutdatedMessage });
    expect(fresh.getSnapshot().outgoing?.id).not.toBe(first);
    const [a, b] = service.calls.filter((c) => c.name === "startPairing" && c.device === "fresh").map((c) => c.args[0]);
    expect(b).not.toEqual(a);
  });

  it("a failed approval stays at the code with its error; trying again hands the key over", async () => {
    const setup = await twoDevices();
    const { service, clock, key, old, fresh } = setup;
    await toCodes(setup);
    fresh.confirmCode();
    service.failNext.set("approvePairing", new ApiError("Server unreachable", 0, "network"));
    await expect(old.approveIncoming()).rejects.toThrow("Server unreachable");
    expect(old.getSnapshot().incoming).toMatchObject({ stage: "code", code: setup.fresh.getSnapshot().outgoing?.code });
    await old.approveIncoming();
    expect(old.getSnapshot().incoming).toBeNull();
    await clock.advance(1_500);
    expect(fresh.getSnapshot().ring.account?.key).toBe(key.key);
  });

  it("starts a new request with a new identity when the service forgets the open one", async () => {
    const { service, clock, fresh } = await twoDevices();
    const first = fresh.getSnapshot().outgoing!.id;
    service.pairings.delete(first);
    await clock.advance(1_500);
    expect(fresh.getSnapshot().outgoing?.id).not.toBe(first);
    expect(service.count("startPairing", "fresh")).toBe(2);
  });

  it("deny reaches the requester as denied; dismiss tells the service nothing and is not offered again", async () => {
    const { service, clock, old, fresh } = await twoDevices();
    old.onPairings(service.summaries("old"));
    old.dismissIncoming();
    old.onPairings(service.summaries("old"));
    expect(old.getSnapshot().incoming).toBeNull();
    expect(service.calls.filter((c) => c.device === "old" && c.name.endsWith("Pairing"))).toEqual([]);
    await fresh.retryPairing();
    old.onPairings(service.summaries("old"));
    old.denyIncoming();
    await clock.advance(1_500);
    expect(fresh.getSnapshot().outgoing?.denied).toBe(true);
  });
});

describe("a relay that swaps what it relays", () => {
  it("the approver blocks a request whose key or commitment changed after it claimed", async () => {
    const { service, clock, old } = await twoDevices();
    old.onPairings(service.summaries("old"));
    await old.claimIncoming();
    // The relay now knows the approver's nonce and offers a key and commitment of its own.
    const [, pairing] = [...service.pairings.entries()][0]!;
    const identity = newIdentity();
    const nonce = secureRandom(32);
    pairing.view.requesterPublic = publicKeyText(identity.public);
    pairing.view.commit = pairCommit(pairing.view.requesterPublic, nonce);
    pairing.view.requesterNonce = Buffer.from(nonce).toString("base64");
    await clock.advance(1_500);
    expect(old.getSnapshot()).toMatchObject({ incoming: null, error: kBlockedMessage });
    expect(service.count("approvePairing")).toBe(0);
    expect(pairing.view.denied).toBe(true);
  });

  it("the requester refuses a claim changed after it revealed its nonce, and asks anew", async () => {
    const setup = await twoDevices();
    const { service, clock, fresh } = setup;
    const codes = await toCodes(setup);
    const first = fresh.getSnapshot().outgoing!.id;
    fresh.confirmCode();
    const pairing = service.pairings.get(first)!;
    pairing.view.approverNonce = Buffer.from(secureRandom(32)).toString("base64");
    await clock.advance(1_500);
    expect(codes.requester).toBeTruthy();
    expect(fresh.getSnapshot().error).toBe(kAlteredMessage);
    expect(fresh.getSnapshot().outgoing).toMatchObject({ code: null, confirmed: false });
    expect(fresh.getSnapshot().outgoing?.id).not.toBe(first);
    expect(service.pairings.has(first)).toBe(false);
  });

  it("the requester shows no code for a view carrying another public key", async () => {
    const { service, clock, old, fresh } = await twoDevices();
    old.onPairings(service.summaries("old"));
    await old.claimIncoming();
    const pairing = service.pairings.get(fresh.getSnapshot().outgoing!.id)!;
    pairing.view.requesterPublic = publicKeyText(newIdentity().public);
    await clock.advance(1_500);
    expect(fresh.getSnapshot()).toMatchObject({ error: kAlteredMessage });
    expect(fresh.getSnapshot().outgoing?.code).toBeNull();
    expect(service.count("revealPairing")).toBe(0);
  });
});

describe("an approver that loses the account key while answering", () => {
  it("drops the request it was answering and stops reading it", async () => {
    const { service, clock, old, fresh } = await twoDevices();
    const answered = fresh.getSnapshot().outgoing!.id;
    old.onPairings(service.summaries("old"));
    await old.claimIncoming();
    service.keyId = newDataKey().keyId;
    await old.update(service.state());
    expect(old.getSnapshot()).toMatchObject({ phase: "locked", keyChanged: true, incoming: null });
    const reads = () => service.calls.filter((c) => c.device === "old" && c.args[0] === answered).length;
    const before = reads();
    await clock.advance(3_000);
    expect(reads()).toBe(before);
  });
});
