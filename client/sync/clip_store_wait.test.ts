// The ClipStore reading the feed by waiting requests, against a service in
// memory whose waiting requests the test answers by hand.
import { describe, expect, test, vi } from "vitest";
import { ApiError, type ChangePage, type ClipPage, type WaitedChanges } from "../service";
import { FakeClock, settle } from "../base/testing";
import { ClipStore, kTickMs, type ClipStoreOptions } from "./clip_store";
import { kEarlyEmptyLimit } from "./feed_wait";
import { clipRecord, fakePage } from "./testing";

interface Parked {
  readonly since: number;
  readonly signal: AbortSignal;
  answer(page: ChangePage): void;
}

function waitingService(waits = true) {
  const parked: Parked[] = [];
  const calls: string[] = [];
  const service = {
    parked,
    calls,
    list: vi.fn(async (): Promise<ClipPage> => ({ clips: [], rev: 1, pairings: [] })),
    changes: vi.fn(async (since: number): Promise<ChangePage> => {
      calls.push(`changes ${since}`);
      return { changes: [], rev: since, hasMore: false, pairings: [] };
    }),
    waitForChanges: vi.fn(
      (since: number, _seconds: number, signal: AbortSignal) =>
        new Promise<WaitedChanges>((resolve, reject) => {
          calls.push(`wait ${since}`);
          signal.addEventListener("abort", () => reject(new ApiError("Server unreachable", 0, "network")));
          parked.push({ since, signal, answer: (page) => resolve({ page, waits }) });
        }),
    ),
    create: vi.fn(),
    setPinned: vi.fn(),
    remove: vi.fn(),
  };
  return service;
}

function startStore(service: ReturnType<typeof waitingService>, extra: Partial<ClipStoreOptions> = {}) {
  const clock = new FakeClock();
  const store = new ClipStore({ client: service, clock, page: undefined, ...extra });
  store.setKeys({ ring: { account: null, teams: new Map(), byId: new Map() }, loading: false });
  store.setOwner("owner");
  store.start();
  return { store, clock, tick: () => clock.advance(kTickMs) };
}

const page = (rev: number, ids: string[] = []): ChangePage => ({
  changes: ids.map((id) => clipRecord({ id, rev })),
  rev,
  hasMore: false,
  pairings: [],
});

describe("waiting for the change feed", () => {
  test("an answer is applied and the next waiting request follows at once, without a tick", async () => {
    const service = waitingService();
    const { store } = startStore(service);
    await vi.waitFor(() => expect(service.parked).toHaveLength(1));
    service.parked[0]?.answer(page(2, ["a"]));
    await vi.waitFor(() => expect(service.parked).toHaveLength(2));
    expect(store.getSnapshot().clips.map((c) => c.id)).toEqual(["a"]);
    expect(service.calls).toEqual(["wait 1", "wait 2"]);
    store.dispose();
  });

  test("a service that does not say it waits is read by the tick from then on", async () => {
    const service = waitingService(false);
    const { store, tick } = startStore(service);
    await vi.waitFor(() => expect(service.parked).toHaveLength(1));
    service.parked[0]?.answer(page(1));
    await settle();
    expect(service.calls).toEqual(["wait 1"]);
    await tick();
    await vi.waitFor(() => expect(service.calls).toEqual(["wait 1", "changes 1"]));
    expect(service.parked).toHaveLength(1);
    store.dispose();
  });

  test("a run of early answers without news slows waiting to the tick, and news brings it back", async () => {
    const service = waitingService();
    const { store, tick } = startStore(service);
    for (let i = 0; i < kEarlyEmptyLimit; i++) {
      await vi.waitFor(() => expect(service.parked).toHaveLength(i + 1));
      service.parked[i]?.answer(page(1)); // woken by a pairing step: nothing for the list
    }
    await settle();
    expect(service.parked).toHaveLength(kEarlyEmptyLimit);
    await tick();
    await vi.waitFor(() => expect(service.parked).toHaveLength(kEarlyEmptyLimit + 1));
    service.parked[kEarlyEmptyLimit]?.answer(page(2, ["a"]));
    await vi.waitFor(() => expect(service.parked).toHaveLength(kEarlyEmptyLimit + 2));
    expect(service.calls.every((call) => call.startsWith("wait"))).toBe(true);
    store.dispose();
  });

  test("while this device takes part in a pairing, its steps' wakes never slow waiting", async () => {
    const service = waitingService();
    const { store } = startStore(service, { pairingUnderWay: () => true });
    for (let i = 0; i <= kEarlyEmptyLimit; i++) {
      await vi.waitFor(() => expect(service.parked).toHaveLength(i + 1));
      service.parked[i]?.answer(page(1));
    }
    await vi.waitFor(() => expect(service.parked).toHaveLength(kEarlyEmptyLimit + 2));
    store.dispose();
  });

  test("a pass that must run now cancels the parked request and reads at once", async () => {
    const service = waitingService();
    const { store } = startStore(service);
    await vi.waitFor(() => expect(service.parked).toHaveLength(1));
    await store.refresh(); // answered although nothing answers the parked request
    expect(service.parked[0]?.signal.aborted).toBe(true);
    expect(service.calls.slice(0, 2)).toEqual(["wait 1", "changes 1"]);
    await vi.waitFor(() => expect(service.parked).toHaveLength(2));
    store.dispose();
    expect(service.parked[1]?.signal.aborted).toBe(true);
  });

  test("a page that claims more without moving the cursor ends the pass", async () => {
    const service = waitingService();
    service.changes.mockImplementation(async (since: number) => {
      service.calls.push(`changes ${since}`);
      return { changes: [], rev: since, hasMore: true, pairings: [] };
    });
    const { list, changes, create, setPinned, remove } = service;
    const store = new ClipStore({ client: { list, changes, create, setPinned, remove } });
    store.setOwner("owner");
    await store.refresh();
    await store.refresh();
    expect(service.calls).toEqual(["changes 1"]);
    expect(store.getSnapshot().status).toBe("synced");
  });

  test("a hidden page asks neither the Host nor the service, and waits again at once when shown", async () => {
    const service = waitingService();
    const { page: visibility, hide, show } = fakePage();
    const isVisible = vi.fn(async () => !visibility.hidden());
    const { store, clock } = startStore(service, { page: visibility, isVisible });
    await vi.waitFor(() => expect(service.parked).toHaveLength(1));
    isVisible.mockClear();
    hide();
    service.parked[0]?.answer(page(1));
    await clock.advance(5 * kTickMs);
    expect(isVisible).not.toHaveBeenCalled();
    expect(service.parked).toHaveLength(1);
    expect(clock.armedCount).toBe(0);
    show();
    await vi.waitFor(() => expect(service.parked).toHaveLength(2));
    store.dispose();
  });
});
