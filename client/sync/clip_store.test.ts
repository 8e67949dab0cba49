import { describe, expect, test, vi } from "vitest";
import { newKeySet } from "../crypto";
import { ApiError, type ChangePage, type ClipPage, type ClipRecord, type CreateClipBody } from "../service";
import { FakeClock } from "../base/testing";
import { ClipStore, kTickMs, type ClipService } from "./clip_store";
import { kOutboxKey, outboxOwner } from "./outbox";
import { clipRecord, fakePage, memoryStorage, newDataKey, ringOf, sealedRecord } from "./testing";

const offline = () => new ApiError("Server unreachable", 0, "network");
const owner = outboxOwner("http://svc", "u1");

/** A service held in memory; `fail` makes the next calls of an operation fail. */
function fakeService() {
  const created: CreateClipBody[] = [];
  const failures: Partial<Record<keyof ClipService, unknown[]>> = {};
  let rev = 10;
  const pages: ChangePage[] = [];
  const take = (op: keyof ClipService) => {
    const next = failures[op]?.shift();
    if (next !== undefined) throw next;
  };
  const service = {
    created,
    pages,
    calls: [] as string[],
    fail(op: keyof ClipService, ...errors: unknown[]) {
      (failures[op] ??= []).push(...errors);
    },
    list: vi.fn(async (limit: number): Promise<ClipPage> => {
      service.calls.push(`list ${limit}`);
      take("list");
      return { clips: [], rev, pairings: [] };
    }),
    changes: vi.fn(async (since: number): Promise<ChangePage> => {
      service.calls.push(`changes ${since}`);
      take("changes");
      return pages.shift() ?? { changes: [], rev: since, hasMore: false, pairings: [] };
    }),
    create: vi.fn(async (body: CreateClipBody) => {
      take("create");
      created.push(body);
      return { clip: clipRecord({ content: body.content, encrypted: true, rev: ++rev }) };
    }),
    setPinned: vi.fn(async (id: string, isPinned: boolean) => {
      take("setPinned");
      return { clip: clipRecord({ id, isPinned, rev: ++rev }) };
    }),
    remove: vi.fn(async () => {
      take("remove");
    }),
  };
  return service;
}

const key = newDataKey();
const ready = { ring: ringOf(key), loading: false };

function makeStore(service = fakeService(), extra: Partial<ConstructorParameters<typeof ClipStore>[0]> = {}) {
  const storage = memoryStorage();
  const store = new ClipStore({ client: service, storage, ...extra });
  store.setKeys(ready);
  store.setOwner(owner);
  return { store, service, storage };
}

describe("push and the outbox", () => {
  test("online: sent at once, the clip enters the store decrypted", async () => {
    const { store, service } = makeStore();
    expect(await store.push("hello")).toBe("sent");
    expect(service.created[0]).toMatchObject({ encrypted: true, deviceSource: "desktop", target: "all" });
    expect(service.created[0]?.content.startsWith("e2.")).toBe(true);
    expect(store.getSnapshot().clips.map((c) => c.content)).toEqual(["hello"]);
  });

  test("offline with an empty outbox: tried once, queued, status offline, stored under the owner", async () => {
    const { store, service, storage } = makeStore();
    service.fail("create", offline());
    service.fail("list", offline());
    expect(await store.push("x")).toBe("queued");
    await vi.waitFor(() => expect(store.getSnapshot().status).toBe("offline"));
    expect(store.getSnapshot().pendingCount).toBe(1);
    expect(JSON.parse(storage.map.get(kOutboxKey) ?? "")).toEqual({ owner, items: [{ content: "x", target: "all" }] });
  });

  test("waiting items go first: a new text queues behind them and the pass sends oldest first", async () => {
    const { store, service, storage } = makeStore();
    await store.refresh();
    service.fail("create", offline(), offline());
    await store.push("one");
    await store.refresh();
    expect(await store.push("two")).toBe("queued");
    await store.refresh();
    expect(service.created.map((b) => b.content.length > 0)).toEqual([true, true]);
    expect(store.getSnapshot()).toMatchObject({ pendingCount: 0, status: "synced" });
    expect(
      store
        .getSnapshot()
        .clips.map((c) => c.content)
        .sort(),
    ).toEqual(["one", "two"]);
    expect(storage.map.has(kOutboxKey)).toBe(false);
  });

  // Each of these used to drop the queued text silently.
  test.each([
    ["an expired session (401)", new ApiError("Unauthorized", 401, "unauthorized"), "unauthorized"],
    ["the rate limit (429)", new ApiError("Too many requests", 429, "rate_limited"), "error"],
  ])("%s keeps the queued items", async (_name, failure, status) => {
    const { store, service } = makeStore();
    service.fail("create", offline(), failure);
    if (status === "unauthorized") service.fail("list", failure);
    await store.push("kept");
    await store.refresh();
    expect(store.getSnapshot()).toMatchObject({ pendingCount: 1, status });
  });

  test("an ended session at the immediate send queues the text instead of losing it", async () => {
    const { store, service } = makeStore();
    await store.refresh();
    const expired = new ApiError("Unauthorized", 401, "unauthorized");
    service.fail("create", expired, expired);
    service.fail("changes", expired);
    expect(await store.push("keep me")).toBe("queued");
    await store.refresh();
    expect(store.getSnapshot()).toMatchObject({ pendingCount: 1, status: "unauthorized" });
  });

  test("a computer without the key keeps queued items until a key arrives, and says they wait for it", async () => {
    const { store, service } = makeStore();
    service.fail("create", offline(), offline());
    await store.push("wait for pairing");
    await store.refresh();
    store.setKeys({ ring: newKeySet(), loading: false });
    await store.refresh();
    // The service answers: nothing may claim it is out of reach.
    expect(store.getSnapshot()).toMatchObject({ pendingCount: 1, status: "waiting" });
    store.setKeys(ready);
    await store.refresh();
    expect(store.getSnapshot().pendingCount).toBe(0);
  });

  test("without a key and an empty outbox, a push fails at once with the pairing text", async () => {
    const { store } = makeStore();
    store.setKeys({ ring: newKeySet(), loading: false });
    await expect(store.push("x")).rejects.toThrow("Approve this computer from another device to send clips.");
    expect(store.getSnapshot().pendingCount).toBe(0);
  });

  test("a refusal for good drops that item and sends the rest", async () => {
    const { store, service } = makeStore();
    await store.refresh();
    service.fail("create", offline(), new ApiError("Too long", 400, "validation"));
    await store.push("bad");
    await store.push("good");
    await store.refresh();
    expect(store.getSnapshot().pendingCount).toBe(0);
    expect(store.getSnapshot().clips.map((c) => c.content)).toEqual(["good"]);
  });

  test("copies made while the keys load wait and go out once the engine settles", async () => {
    const service = fakeService();
    const store = new ClipStore({ client: service, storage: memoryStorage() });
    store.setKeys({ ring: newKeySet(), loading: true });
    store.setOwner(owner);
    expect(await store.push("early")).toBe("waiting");
    await vi.waitFor(() => expect(service.list).toHaveBeenCalled());
    expect(service.create).not.toHaveBeenCalled();
    await store.refresh();
    expect(store.getSnapshot().status).toBe("waiting");
    store.setKeys(ready);
    await vi.waitFor(() => expect(store.getSnapshot().pendingCount).toBe(0));
    expect(service.created).toHaveLength(1);
  });

  test("a new session of the same account takes over the stored items; another account's are ignored", async () => {
    const storage = memoryStorage();
    const first = new ClipStore({ client: fakeService(), storage });
    first.setKeys({ ring: newKeySet(), loading: true });
    first.setOwner(owner);
    await first.push("from the old session");
    first.dispose();

    const stranger = new ClipStore({ client: fakeService(), storage });
    stranger.setKeys({ ring: newKeySet(), loading: true });
    stranger.setOwner(outboxOwner("http://svc", "u2"));
    expect(stranger.getSnapshot().pendingCount).toBe(0);

    const service = fakeService();
    const second = new ClipStore({ client: service, storage });
    second.setKeys({ ring: newKeySet(), loading: true });
    await second.push("made before the account was known");
    second.setOwner(owner);
    await second.refresh();
    second.setKeys(ready);
    await vi.waitFor(() => expect(second.getSnapshot().pendingCount).toBe(0));
    expect(
      second
        .getSnapshot()
        .clips.map((c) => c.content)
        .sort(),
    ).toEqual(["from the old session", "made before the account was known"]);
  });

  test("an e2ee_key refusal tells the key engine and keeps the text; the feed is still read", async () => {
    const onKeyChanged = vi.fn();
    const { store, service } = makeStore(fakeService(), { onKeyChanged });
    const refused = new ApiError("Key not accepted", 400, "e2ee_key");
    service.fail("create", refused, refused);
    service.pages.push({
      changes: [clipRecord({ content: "from elsewhere", rev: 11 })],
      rev: 11,
      hasMore: false,
      pairings: [],
    });
    await store.refresh();
    expect(await store.push("x")).toBe("queued");
    await store.refresh();
    expect(onKeyChanged).toHaveBeenCalledTimes(2);
    expect(store.getSnapshot()).toMatchObject({ pendingCount: 1, status: "error" });
    expect(store.getSnapshot().clips.map((c) => c.content)).toContain("from elsewhere");
  });
});

describe("sync pass", () => {
  test("first page, then changes in pages while hasMore, pairings once per page", async () => {
    const onPairings = vi.fn();
    const { store, service } = makeStore(fakeService(), { onPairings });
    await store.refresh();
    const pairing = { id: "p", label: "x", deviceType: "desktop" as const, claimedElsewhere: false };
    service.pages.push(
      { changes: [clipRecord({ id: "a", rev: 11 })], rev: 11, hasMore: true, pairings: [pairing] },
      {
        changes: [{ id: "a", deleted: true, rev: 12 }, clipRecord({ id: "b", rev: 12 })],
        rev: 12,
        hasMore: false,
        pairings: [],
      },
    );
    await store.refresh();
    expect(service.calls).toEqual(["list 100", "changes 10", "changes 11"]);
    expect(onPairings.mock.calls.map((c) => c[0])).toEqual([[], [pairing], []]);
    expect(store.getSnapshot().clips.map((c) => c.id)).toEqual(["b"]);
  });

  test("a failure mid-run keeps the pages applied and the cursor; the next pass goes on from there", async () => {
    const { store, service } = makeStore();
    await store.refresh();
    service.pages.push({ changes: [clipRecord({ id: "a", rev: 11 })], rev: 11, hasMore: true, pairings: [] });
    service.fail("changes", undefined, new ApiError("down", 503, "x"));
    await store.refresh();
    expect(store.getSnapshot()).toMatchObject({ status: "error" });
    expect(store.getSnapshot().clips.map((c) => c.id)).toEqual(["a"]);
    await store.refresh();
    expect(service.calls.at(-1)).toBe("changes 11");
  });

  test("a first pass without an answer leaves loaded false; the next pass asks list again", async () => {
    const { store, service } = makeStore();
    service.fail("list", offline());
    await store.refresh();
    expect(store.getSnapshot()).toMatchObject({ status: "offline", loaded: false });
    await store.refresh();
    expect(store.getSnapshot()).toMatchObject({ status: "synced", loaded: true });
    expect(service.calls).toEqual(["list 100", "list 100"]);
  });

  test("passes never overlap", async () => {
    const { store, service } = makeStore();
    await Promise.all([store.refresh(), store.refresh()]);
    expect(service.list).toHaveBeenCalledTimes(1);
  });

  test("a call that never answers ends the pass as offline", async () => {
    const clock = new FakeClock();
    const service = fakeService();
    service.list.mockImplementationOnce(() => new Promise<ClipPage>(() => undefined));
    const { store } = makeStore(service, { callLimitMs: 5_000, clock });
    const pass = store.refresh();
    await clock.advance(4_999);
    expect(store.getSnapshot().status).toBe("connecting");
    await clock.advance(1);
    await pass;
    expect(store.getSnapshot().status).toBe("offline");
    await store.refresh();
    expect(store.getSnapshot().status).toBe("synced");
  });

  test("the tick: a window the Host calls hidden makes no request; a focus gain runs a pass", async () => {
    const clock = new FakeClock();
    let focus = () => undefined as void;
    let visible = false;
    const { store, service } = makeStore(fakeService(), {
      clock,
      isVisible: async () => visible,
      onFocus: (run) => ((focus = run), () => undefined),
    });
    store.start();
    await vi.waitFor(() => expect(store.getSnapshot().status).toBe("synced"));
    await clock.advance(kTickMs);
    expect(service.calls).toEqual(["list 100"]);
    focus();
    await vi.waitFor(() => expect(service.calls).toHaveLength(2));
    visible = true;
    await clock.advance(kTickMs);
    expect(service.calls).toHaveLength(3);
    store.dispose();
  });
});

describe("a window hidden in the tray", () => {
  function hiddenStore(service = fakeService()) {
    const clock = new FakeClock();
    const visibility = fakePage();
    const { store } = makeStore(service, { clock, page: visibility.page, isVisible: async () => true });
    store.start();
    return { store, service, clock, ...visibility };
  }

  test("arms no timer while nothing is queued; shown again, it reads at once and ticks again", async () => {
    const { store, service, clock, hide, show } = hiddenStore();
    await vi.waitFor(() => expect(service.calls).toEqual(["list 100"]));
    hide();
    expect(clock.armedCount).toBe(0);
    await clock.advance(10 * kTickMs);
    expect(service.calls).toEqual(["list 100"]);
    show();
    await vi.waitFor(() => expect(service.calls).toEqual(["list 100", "changes 10"]));
    await clock.advance(kTickMs);
    expect(service.calls).toEqual(["list 100", "changes 10", "changes 10"]);
    store.dispose();
    expect(clock.armedCount).toBe(0);
  });

  test("a copy is sent at once; one that cannot go is retried by the tick until it does, then the tick stops", async () => {
    const { store, service, clock, hide } = hiddenStore();
    await vi.waitFor(() => expect(store.getSnapshot().status).toBe("synced"));
    hide();
    expect(await store.push("now")).toBe("sent");
    expect(clock.armedCount).toBe(0);
    service.fail("create", offline(), offline());
    expect(await store.push("later")).toBe("queued");
    await vi.waitFor(() => expect(store.getSnapshot().status).toBe("offline"));
    expect(clock.armedCount).toBe(1);
    await clock.advance(kTickMs);
    expect(store.getSnapshot()).toMatchObject({ status: "synced", pendingCount: 0 });
    expect(service.created).toHaveLength(2);
    expect(clock.armedCount).toBe(0);
    store.dispose();
  });

  test("texts stored by an earlier session are retried while hidden", async () => {
    const service = fakeService();
    const clock = new FakeClock();
    const visibility = fakePage();
    visibility.hide();
    const storage = memoryStorage();
    storage.setItem(kOutboxKey, JSON.stringify({ owner, items: [{ content: "kept", target: "all" }] }));
    service.fail("create", offline());
    const store = new ClipStore({ client: service, storage, clock, page: visibility.page });
    store.setKeys(ready);
    store.start();
    await vi.waitFor(() => expect(store.getSnapshot().status).toBe("synced"));
    store.setOwner(owner);
    await vi.waitFor(() => expect(store.getSnapshot().status).toBe("offline"));
    await clock.advance(kTickMs);
    expect(store.getSnapshot().pendingCount).toBe(0);
    expect(clock.armedCount).toBe(0);
    store.dispose();
  });
});

describe("pin and delete", () => {
  async function storeWith(record: ClipRecord) {
    const made = makeStore();
    made.service.list.mockResolvedValueOnce({ clips: [record], rev: 10, pairings: [] });
    await made.store.refresh();
    return made;
  }
  const record = sealedRecord(key, "secret text", { id: "k", rev: 4 });

  test("a refused pin shows at once and is undone, still readable", async () => {
    const { store, service } = await storeWith(record);
    let release = () => undefined as void;
    service.setPinned.mockImplementationOnce(
      () => new Promise((_, reject) => (release = () => reject(new ApiError("nope", 403, "forbidden")))),
    );
    const pin = store.setPinned({ id: "k" }, true);
    expect(store.getSnapshot().clips[0]).toMatchObject({ isPinned: true, content: "secret text" });
    release();
    await expect(pin).rejects.toThrow("nope");
    expect(store.getSnapshot().clips[0]).toMatchObject({ isPinned: false, content: "secret text" });
  });

  test.each([
    ["404 counts as deleted", new ApiError("Not found", 404, "not_found"), []],
    ["another refusal brings the clip back", new ApiError("nope", 500, "x"), ["k"]],
  ])("%s", async (_name, failure, left) => {
    const { store, service } = await storeWith(record);
    service.fail("remove", failure);
    const removal = store.remove({ id: "k" });
    expect(store.getSnapshot().clips).toHaveLength(0);
    if (failure.status === 404) await removal;
    else await expect(removal).rejects.toThrow("nope");
    expect(store.getSnapshot().clips.map((c) => c.id)).toEqual(left);
  });
});

describe("display records", () => {
  test("a ring change opens only the records that were locked", async () => {
    const other = newDataKey();
    const { store, service } = makeStore();
    const records = [
      sealedRecord(key, "mine 1"),
      sealedRecord(key, "mine 2"),
      sealedRecord(other, "theirs"),
      clipRecord({ content: "plain" }),
    ];
    service.list.mockResolvedValueOnce({ clips: records, rev: 10, pairings: [] });
    await store.refresh();
    expect(store.getSnapshot().clips.filter((c) => c.locked)).toHaveLength(1);
    const before = store.openedCount;
    store.setKeys({ ring: ringOf(key, other), loading: false });
    expect(store.openedCount - before).toBe(1);
    expect(
      store
        .getSnapshot()
        .clips.map((c) => c.content)
        .sort(),
    ).toEqual(["mine 1", "mine 2", "plain", "theirs"]);
    const passCount = store.openedCount;
    const snapshot = store.getSnapshot();
    await store.refresh();
    expect(store.openedCount).toBe(passCount);
    expect(store.getSnapshot().clips).toBe(snapshot.clips);
  });
});
