// The code comparison must bind what the relay passed on: a relay that grinds
// a key and nonce of its own to match the requester's code never gets the key.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { decodeBase64, pairCode } from "../../crypto";
import { startService, type RunningService } from "../../test/service_process";
import { device, type Device, until } from "./devices";
import { DishonestRelay } from "./dishonest_relay";

let service: RunningService;
let relay: DishonestRelay;
const engines: Device[] = [];

beforeAll(async () => {
  service = await startService();
  relay = await DishonestRelay.start(service.baseUrl);
}, 60_000);

afterAll(async () => {
  for (const d of engines) d.engine.dispose();
  await relay?.stop();
  await service?.stop();
});

describe("a dishonest relay", () => {
  it("grinds a matching code but the approver blocks the swapped key and never seals to it", async () => {
    const email = "relay@example.com";
    const approver = await device(service.baseUrl, email, { signup: true, apiUrl: relay.url });
    const requester = await device(service.baseUrl, email, { apiUrl: relay.url });
    engines.push(approver, requester);
    const id = requester.engine.getSnapshot().outgoing!.id;
    await until(
      async () => {
        await approver.feed();
        return approver.engine.getSnapshot().incoming?.id === id;
      },
      30_000,
      "the offer",
    );
    await approver.engine.claimIncoming();
    // About a million hashes: seconds on an idle machine, a minute on a busy one.
    await until(() => approver.engine.getSnapshot().incoming === null, 200_000, "the approver to close the offer");

    // The attack was real: the relay's key and nonce give the requester's code.
    const forgery = relay.forgery!;
    expect(forgery).not.toBeNull();
    const shown = requester.engine.getSnapshot().outgoing?.code;
    const claim = (await requester.client.e2ee.getPairing(id))!;
    expect(pairCode(forgery.publicText, claim.approverPublic!, forgery.nonce, decodeBase64(claim.approverNonce!))).toBe(
      forgery.code,
    );
    expect(shown).toBe(forgery.code);
    await until(
      async () => (await requester.client.e2ee.getPairing(id))!.denied,
      30_000,
      "the request to be cancelled",
    );
    expect(approver.engine.getSnapshot().error).toBe("That sign-in request failed a security check and was blocked.");
    expect(relay.approvals).toEqual([]);
    expect(approver.calls).not.toContain("approvePairing");
  }, 240_000);
});
