import { describe, expect, it } from "vitest";
import { makeKeyStore, type SecretCommands } from "./key_store";

const me = "11111111-1111-4111-8111-111111111111";
const other = "22222222-2222-4222-8222-222222222222";
const record = (userId: string, key: string) => JSON.stringify({ v: 2, userId, key, previous: [] });

function secrets(
  entries: Record<string, string>,
  failing?: string,
): SecretCommands & { entries: Record<string, string> } {
  return {
    entries,
    async get(account) {
      if (account === failing) throw "The credential store is locked";
      return entries[account] ?? null;
    },
    async set(account, value) {
      entries[account] = value;
    },
  };
}

describe("makeKeyStore", () => {
  it("keeps each user's record under an account name of its own", async () => {
    const store = secrets({});
    await makeKeyStore(me, store).save(record(me, "mine"));
    await makeKeyStore(other, store).save(record(other, "theirs"));
    expect(Object.keys(store.entries).sort()).toEqual([`e2ee.${me}`, `e2ee.${other}`]);
    expect(await makeKeyStore(me, store).load()).toBe(record(me, "mine"));
  });

  it("reads the shared record of older versions only when it is this user's", async () => {
    const store = secrets({ e2ee: record(me, "old") });
    expect(await makeKeyStore(me, store).load()).toBe(record(me, "old"));
    expect(await makeKeyStore(other, store).load()).toBeUndefined();
  });

  it("prefers the user's own record to the shared one", async () => {
    const store = secrets({ e2ee: record(me, "old"), [`e2ee.${me}`]: record(me, "new") });
    expect(await makeKeyStore(me, store).load()).toBe(record(me, "new"));
  });

  it("fails a load the credential store could not answer instead of reporting no record", async () => {
    await expect(makeKeyStore(me, secrets({}, `e2ee.${me}`)).load()).rejects.toBe("The credential store is locked");
  });
});
