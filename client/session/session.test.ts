import { describe, expect, test, vi } from "vitest";
import { ApiError, type AccountInfo } from "../service";
import { FakeClock } from "../base/testing";
import { AccountRefresh } from "./account_refresh";
import { clearSession, kConfigKey, kServerKey, loadSession, saveSession, type SecretStore } from "./session_storage";

function places(record?: string, token?: string | null) {
  const map = new Map<string, string>();
  if (record !== undefined) map.set(kConfigKey, record);
  const secrets = new Map<string, string>();
  if (token) secrets.set("session", token);
  const secretStore: SecretStore = {
    get: async (a) => secrets.get(a) ?? null,
    set: async (a, v) => void secrets.set(a, v),
    delete: async (a) => void secrets.delete(a),
  };
  const storage = {
    getItem: (k: string) => map.get(k) ?? null,
    setItem: (k: string, v: string) => void map.set(k, v),
    removeItem: (k: string) => void map.delete(k),
  };
  return { map, secrets, storage, secretStore, places: { storage, secrets: secretStore } };
}

describe("session storage", () => {
  const record = JSON.stringify({ apiUrl: "http://svc", email: "a@b.c" });
  const cases: [string, string | undefined, string | null, object | undefined][] = [
    ["record and token", record, "tok", { apiUrl: "http://svc", token: "tok", email: "a@b.c" }],
    ["a record without a token is no session", record, null, undefined],
    ["an empty token is no session", record, "", undefined],
    ["a token without a record is no session", undefined, "tok", undefined],
    ["a record that is not JSON", "{", "tok", undefined],
    ["a record without apiUrl", JSON.stringify({ email: "a@b.c" }), "tok", undefined],
    ["no email is fine", JSON.stringify({ apiUrl: "http://svc" }), "tok", { apiUrl: "http://svc", token: "tok" }],
  ];
  test.each(cases)("%s", async (_name, stored, token, expected) => {
    expect(await loadSession(places(stored, token).places)).toEqual(expected);
  });

  test("save keeps the token out of local storage; clear keeps the server choice", async () => {
    const p = places();
    await saveSession(p.places, { apiUrl: "http://svc", token: "secret-token", email: "a@b.c" });
    expect([...p.map.values()].join()).not.toContain("secret-token");
    expect(p.map.get(kServerKey)).toBe("http://svc");
    expect(p.secrets.get("session")).toBe("secret-token");
    await clearSession(p.places);
    expect(p.map.has(kConfigKey)).toBe(false);
    expect(p.map.get(kServerKey)).toBe("http://svc");
    expect(p.secrets.size).toBe(0);
  });

  test("a failing credential store loses nothing but the stored session", async () => {
    const p = places();
    const broken = {
      ...p.secretStore,
      set: () => Promise.reject(new Error("no keyring")),
      delete: () => Promise.reject(new Error("x")),
    };
    await saveSession({ storage: p.storage, secrets: broken }, { apiUrl: "http://svc", token: "t" });
    await clearSession({ storage: p.storage, secrets: broken });
    expect(p.map.size).toBe(0);
  });
});

const clock = new FakeClock();

function info(keyId: string | null): AccountInfo {
  return { user: { id: "u", email: "a@b.c" }, e2ee: { keyId, publicKey: null, legacy: null }, teams: [], settings: {} };
}

describe("AccountRefresh", () => {
  test("an older answer arriving last does not overwrite a newer one", async () => {
    const answers: ((value: AccountInfo) => void)[] = [];
    const client = { me: () => new Promise<AccountInfo>((resolve) => answers.push(resolve)) };
    const refresh = new AccountRefresh({ client, onBanned: vi.fn(), clock });
    const first = refresh.refresh();
    const second = refresh.refresh();
    answers[1]?.(info("new"));
    await second;
    answers[0]?.(info(null));
    await first;
    expect(refresh.me?.e2ee.keyId).toBe("new");
  });

  test("banned reports the service's message; other failures keep the last answer", async () => {
    const onBanned = vi.fn();
    const me = vi
      .fn<() => Promise<AccountInfo>>()
      .mockResolvedValueOnce(info("k"))
      .mockRejectedValueOnce(new ApiError("Server unreachable", 0, "network"))
      .mockRejectedValueOnce(new ApiError("Your account is suspended", 403, "banned"));
    const refresh = new AccountRefresh({ client: { me }, onBanned, clock });
    await refresh.refresh();
    await refresh.refresh();
    expect(refresh.me?.e2ee.keyId).toBe("k");
    await refresh.refresh();
    expect(onBanned).toHaveBeenCalledWith("Your account is suspended");
  });

  test("answers in flight when the screen goes are dropped", async () => {
    let answer = (_: AccountInfo) => undefined as void;
    const onBanned = vi.fn();
    const refresh = new AccountRefresh({
      client: { me: () => new Promise<AccountInfo>((resolve) => (answer = resolve)) },
      onBanned,
      clock,
    });
    const listener = vi.fn();
    refresh.subscribe(listener);
    const pending = refresh.refresh();
    refresh.dispose();
    answer(info("k"));
    await pending;
    expect(refresh.me).toBeUndefined();
    expect(listener).not.toHaveBeenCalled();
  });
});
