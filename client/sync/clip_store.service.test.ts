// The ClipStore against the real stand-in service on loopback. "Another
// device" is a second session of the same account using the crypto core.
import { afterAll, beforeAll, describe, expect, test, vi } from "vitest";
import { type Clock, systemClock } from "../base";
import { encryptClipText, identityForKey, newDataKey, publicKeyText, type DataKey } from "../crypto";
import { AuthClient, ServiceClient, type ChangePage, type ClipRecord } from "../service";
import { startService, type RunningService } from "../test/service_process";
import { ClipStore } from "./clip_store";
import { kOutboxKey, outboxOwner } from "./outbox";
import { memoryStorage, ringOf } from "./testing";

const kFakeOrigin = "http://service.test";
let service: RunningService;

beforeAll(async () => {
  service = await startService();
}, 20_000);
afterAll(() => service?.stop());

interface Device {
  readonly token: string;
  readonly client: ServiceClient;
}

/** A session whose requests go to whichever service runs now (the port changes on restart). */
async function device(email: string, signup = false): Promise<Device> {
  const auth = new AuthClient(service.baseUrl);
  const body = { email, password: "correct horse battery", deviceType: "desktop" as const };
  const answer = signup ? await auth.signup(body) : await auth.login(body);
  const token = answer?.token ?? "";
  const client = new ServiceClient({ apiUrl: kFakeOrigin, token }, (url, init) =>
    fetch(url.replace(kFakeOrigin, service.baseUrl), init),
  );
  return { token, client };
}

async function registerKey(client: ServiceClient, key: DataKey, replace = false): Promise<void> {
  await client.e2ee.registerKey({ keyId: key.keyId, publicKey: publicKeyText(identityForKey(key).public), replace });
}

async function sendFrom(other: Device, key: DataKey, text: string): Promise<ClipRecord> {
  const answer = await other.client.create({ ...encryptClipText(key, text, "text"), deviceSource: "mobile" });
  if (!answer) throw new Error("no clip");
  return answer.clip;
}

describe("ClipStore against the service", () => {
  let email: string;
  let key: DataKey;
  let mine: Device;
  let other: Device;
  let owner: string;
  const storage = memoryStorage();

  beforeAll(async () => {
    email = `sync${Date.now()}@example.com`;
    mine = await device(email, true);
    other = await device(email);
    key = newDataKey();
    await registerKey(mine.client, key);
    const me = await mine.client.me();
    owner = outboxOwner(kFakeOrigin, me?.user.id ?? "");
  }, 20_000);

  function makeStore(client = mine.client, onKeyChanged = () => undefined) {
    const store = new ClipStore({ client, storage, onKeyChanged });
    store.setKeys({ ring: ringOf(key), loading: false });
    store.setOwner(owner);
    return store;
  }

  test("sends, reads the feed in pages, applies another device's clips and tombstones", async () => {
    const store = makeStore();
    await store.refresh();
    expect(await store.push("from this computer")).toBe("sent");

    const theirs: ClipRecord[] = [];
    for (let i = 0; i < 205; i++) theirs.push(await sendFrom(other, key, `other ${i}`));
    await other.client.remove(theirs[0]?.id ?? "");

    const pages: ChangePage[] = [];
    const changes = mine.client.changes.bind(mine.client);
    const spy = vi.spyOn(mine.client, "changes").mockImplementation(async (since) => {
      const page = await changes(since);
      if (page) pages.push(page);
      return page;
    });
    await store.refresh();
    spy.mockRestore();

    expect(pages.map((p) => p.hasMore)).toEqual([true, false]);
    const snapshot = store.getSnapshot();
    expect(snapshot.status).toBe("synced");
    expect(snapshot.clips).toHaveLength(205);
    expect(snapshot.clips.some((c) => c.content === "other 0")).toBe(false);
    expect(snapshot.latest?.content).toBe("other 204");
    expect(snapshot.clips.find((c) => c.content === "from this computer")?.locked).toBeUndefined();
    store.dispose();
  }, 60_000);

  test("pin and delete: a clip gone on the service undoes the pin and deletes without error", async () => {
    const store = makeStore();
    const clip = await sendFrom(other, key, "short-lived");
    await store.refresh();
    await other.client.remove(clip.id);

    await expect(store.setPinned(clip, true)).rejects.toMatchObject({ status: 404 });
    expect(store.getSnapshot().clips.find((c) => c.id === clip.id)).toMatchObject({
      isPinned: false,
      content: "short-lived",
    });
    await store.remove(clip);
    expect(store.getSnapshot().clips.find((c) => c.id === clip.id)).toBeUndefined();

    const kept = await sendFrom(other, key, "pin me");
    await store.refresh();
    await store.setPinned(kept, true);
    expect(store.getSnapshot().clips[0]).toMatchObject({ id: kept.id, isPinned: true, content: "pin me" });
    store.dispose();
  }, 30_000);

  test("the Outbox survives a restart of the store while the service is away; nothing lost, order kept", async () => {
    const first = makeStore();
    await first.refresh();
    const dataDir = service.dataDir;
    await service.stop({ keepData: true });
    expect(await first.push("queued 1")).toBe("queued");
    expect(await first.push("queued 2")).toBe("queued");
    await first.refresh();
    expect(first.getSnapshot()).toMatchObject({ status: "offline", pendingCount: 2 });
    first.dispose();

    service = await startService({ dataDir });
    const second = makeStore();
    expect(second.getSnapshot().pendingCount).toBe(2);
    await second.refresh();
    expect(second.getSnapshot()).toMatchObject({ status: "synced", pendingCount: 0 });
    const page = await other.client.list(3);
    expect(page?.clips.slice(0, 2).every((c) => c.encrypted && c.content.startsWith("e2."))).toBe(true);
    const contents = second.getSnapshot().clips.map((c) => c.content);
    expect(contents.indexOf("queued 2")).toBeLessThan(contents.indexOf("queued 1"));
    expect(storage.map.has(kOutboxKey)).toBe(false);
    second.dispose();
  }, 40_000);

  test("a key the service no longer accepts keeps the text queued and tells the key engine", async () => {
    const onKeyChanged = vi.fn();
    const store = makeStore(mine.client, onKeyChanged);
    await store.refresh();
    const replacement = newDataKey();
    await registerKey(other.client, replacement, true);

    expect(await store.push("sealed under the old key")).toBe("queued");
    await store.refresh();
    expect(onKeyChanged).toHaveBeenCalled();
    expect(store.getSnapshot()).toMatchObject({ status: "error", pendingCount: 1 });

    store.setKeys({ ring: ringOf(replacement, key), loading: false });
    await store.refresh();
    expect(store.getSnapshot()).toMatchObject({ status: "synced", pendingCount: 0 });
    key = replacement;
    store.dispose();
  }, 30_000);

  test("an ended session reports unauthorized and keeps the texts for the next log-in", async () => {
    const store = makeStore();
    await store.refresh();
    await mine.client.logout();
    expect(await store.push("written while the session ended")).toBe("queued");
    await store.refresh();
    expect(store.getSnapshot()).toMatchObject({ status: "unauthorized", pendingCount: 1 });
    store.dispose();

    mine = await device(email);
    const again = makeStore();
    await again.refresh();
    expect(again.getSnapshot()).toMatchObject({ status: "synced", pendingCount: 0 });
    expect(again.getSnapshot().clips.some((c) => c.content === "written while the session ended")).toBe(true);
    again.dispose();
  }, 30_000);

  test("waiting on the feed: another device's clip lands without a tick; a copy meanwhile is sent at once", async () => {
    const noTick: Clock = { ...systemClock, setInterval: () => 0, clearInterval: () => undefined };
    const store = new ClipStore({ client: mine.client, storage, clock: noTick, page: undefined });
    store.setKeys({ ring: ringOf(key), loading: false });
    store.setOwner(owner);
    const waits = vi.spyOn(mine.client, "waitForChanges");
    store.start();
    await vi.waitFor(() => expect(waits).toHaveBeenCalled(), { timeout: 5000 });

    expect(await store.push("copied while a request waits")).toBe("sent");
    expect(store.getSnapshot().latest?.content).toBe("copied while a request waits");
    await sendFrom(other, key, "from the phone");
    await vi.waitFor(() => expect(store.getSnapshot().latest?.content).toBe("from the phone"), { timeout: 5000 });
    expect(store.getSnapshot().status).toBe("synced");
    waits.mockRestore();
    store.dispose();
  }, 30_000);
});
