import { describe, expect, it } from "vitest";
import { newDataKey } from "../crypto";
import { adoptedRecord, keyRecordText, parseKeyRecord, type KeyRecord } from "./key_record";
import { makeKeyStore, type SecretCommands } from "./key_store";

const me = "11111111-1111-4111-8111-111111111111";
const other = "22222222-2222-4222-8222-222222222222";
const record = (userId: string, key: string) => JSON.stringify({ v: 2, userId, key, previous: [] });

/** The credential store as the host keeps it, with its 1,280 code-unit limit per value. */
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
      if (value.length > 1_280) {
        throw "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars";
      }
      entries[account] = value;
    },
  };
}

/** The record after `changes` key changes on this device. */
function afterChanges(changes: number): KeyRecord {
  let record: KeyRecord | undefined;
  for (let i = 0; i <= changes; i++) record = adoptedRecord(record, me, newDataKey().key);
  return record!;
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

  it("keeps every key of a record that outgrew one entry, and its first entry stays a readable record", async () => {
    const store = secrets({});
    const record = afterChanges(60);
    await makeKeyStore(me, store).save(keyRecordText(record));
    expect(Object.keys(store.entries).length).toBeGreaterThan(1);
    expect(await makeKeyStore(me, store).load()).toBe(keyRecordText(record));
    // A reader that knows only one entry still finds the current key and the newest earlier ones.
    const head = parseKeyRecord(store.entries[`e2ee.${me}`], me);
    expect(head?.key).toBe(record.key);
    expect(head?.previous.at(-1)).toBe(record.previous.at(-1));
  });

  it("fails a load when a continuation entry cannot be read", async () => {
    const store = secrets({});
    await makeKeyStore(me, store).save(keyRecordText(afterChanges(60)));
    await expect(makeKeyStore(me, secrets(store.entries, `e2ee.${me}.1`)).load()).rejects.toBe(
      "The credential store is locked",
    );
  });

  it("a record that shrinks back into one entry is read from that entry alone", async () => {
    const store = secrets({});
    await makeKeyStore(me, store).save(keyRecordText(afterChanges(60)));
    const small = keyRecordText(afterChanges(1));
    await makeKeyStore(me, store).save(small);
    expect(await makeKeyStore(me, store).load()).toBe(small);
  });
});
