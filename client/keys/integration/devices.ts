// Engines as devices of real accounts on the real stand-in service: every
// message goes through HTTP on loopback.
import { afterAll, beforeAll } from "vitest";
import { AuthClient, ServiceClient } from "../../service";
import { startService, type RunningService } from "../../test/service_process";
import { KeyEngine } from "../engine";
import { MemoryStore } from "../testing";
import type { E2eeApi, KeyEngineOptions } from "../types";

export const kPassword = "correct horse battery";

export interface Device {
  readonly client: ServiceClient;
  readonly engine: KeyEngine;
  readonly store: MemoryStore;
  readonly userId: string;
  /** Every e2ee call this device made, by name. */
  readonly calls: string[];
  /** The arguments of each call, in the same order. */
  readonly args: unknown[][];
  /** Hands the pairing requests the service lists for this device to its engine. */
  feed(): Promise<void>;
  /** Re-reads the account and settles the engine against it. */
  refresh(): Promise<void>;
}

/** The e2ee operations of `client` with each call's name noted in `calls`. */
function counted(api: E2eeApi, calls: string[], argsOf: unknown[][]): E2eeApi {
  return new Proxy(api, {
    get(target, name: string) {
      const value = Reflect.get(target, name) as unknown;
      if (typeof value !== "function") return value;
      return (...args: unknown[]) => {
        calls.push(name);
        argsOf.push(args);
        return (value as (...a: unknown[]) => unknown).apply(target, args);
      };
    },
  });
}

/**
 * Signs in as a new device of `email` (signing the account up first when
 * `signup` is set) and builds its engine over `store`, already settled once.
 */
export async function device(
  baseUrl: string,
  email: string,
  options: {
    signup?: boolean;
    store?: MemoryStore;
    /** This device's pins; a fresh device's empty ones when left out. */
    pins?: MemoryStore;
    migrateFile?: KeyEngineOptions["migrateFile"];
    api?: (api: E2eeApi) => E2eeApi;
    apiUrl?: string;
  } = {},
): Promise<Device> {
  const auth = new AuthClient(baseUrl);
  const body = { email, password: kPassword, deviceType: "desktop" as const, deviceLabel: "test" };
  const signedIn = options.signup ? await auth.signup(body) : await auth.login(body);
  const client = new ServiceClient({ apiUrl: options.apiUrl ?? baseUrl, token: signedIn!.token });
  const me = await client.me();
  const store = options.store ?? new MemoryStore();
  const calls: string[] = [];
  const args: unknown[][] = [];
  const e2ee = counted(options.api ? options.api(client.e2ee) : client.e2ee, calls, args);
  const engine = new KeyEngine({
    api: e2ee,
    store,
    pins: options.pins ?? new MemoryStore(),
    userId: me!.user.id,
    refreshMe: async () => (await client.me())!.e2ee,
    ...(options.migrateFile ? { migrateFile: options.migrateFile } : {}),
  });
  const made: Device = {
    client,
    engine,
    store,
    userId: me!.user.id,
    calls,
    args,
    async feed() {
      engine.onPairings((await client.list())!.pairings);
    },
    async refresh() {
      await engine.update((await client.me())!.e2ee);
    },
  };
  await engine.update(me!.e2ee);
  return made;
}

/** Polls `check` every 50 ms until it holds; fails after `limitMs`. */
/**
 * Starts the real service before this file's tests and opens devices on it;
 * after the tests every device's engine is disposed and the service stopped.
 */
export function devicesOnService() {
  const state: { service?: RunningService } = {};
  const opened: Device[] = [];
  beforeAll(async () => {
    state.service = await startService();
  }, 60_000);
  afterAll(async () => {
    for (const d of opened) d.engine.dispose();
    await state.service?.stop();
  });
  const service = (): RunningService => {
    if (!state.service) throw new Error("the service starts in beforeAll");
    return state.service;
  };
  return {
    service,
    async open(email: string, options: Parameters<typeof device>[2] = {}): Promise<Device> {
      const made = await device(service().baseUrl, email, options);
      opened.push(made);
      return made;
    },
  };
}

export async function until(
  check: () => boolean | Promise<boolean>,
  limitMs = 30_000,
  what = "condition",
): Promise<void> {
  const end = Date.now() + limitMs;
  while (!(await check())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((done) => setTimeout(done, 50));
  }
}

/** Runs one pairing from `requester`'s open request to both codes shown; answers the codes. */
export async function pairToCodes(
  approver: Device,
  requester: Device,
): Promise<{ approver: string; requester: string }> {
  const id = requester.engine.getSnapshot().outgoing?.id;
  await until(
    async () => {
      await approver.feed();
      return approver.engine.getSnapshot().incoming?.id === id;
    },
    30_000,
    "the request to be offered",
  );
  await approver.engine.claimIncoming();
  await until(() => approver.engine.getSnapshot().incoming?.stage === "code", 30_000, "the approver's code");
  await until(() => !!requester.engine.getSnapshot().outgoing?.code, 30_000, "the requester's code");
  return {
    approver: approver.engine.getSnapshot().incoming!.code!,
    requester: requester.engine.getSnapshot().outgoing!.code!,
  };
}
