// The key record's place in the credential store, through the host's secret
// commands. The engine's one edge to the host.
import { invoke } from "../host";
import { parseKeyRecord } from "./key_record";
import { joinRecord, partCount, splitRecord } from "./record_entries";
import type { KeyStore } from "./types";

/** The credential-store commands the key store uses; the host's by default. */
export interface SecretCommands {
  /** Resolves with the value, or null when there is none; rejects with the host's error text. */
  get(account: string): Promise<string | null>;
  set(account: string, value: string): Promise<void>;
}

const hostSecrets: SecretCommands = {
  get: (account) => invoke("secret_get", { account }),
  set: async (account, value) => {
    await invoke("secret_set", { account, value });
  },
};

// Older versions kept one record for whoever signed in last under this name.
const kSharedAccount = "e2ee";

export function keyAccountFor(userId: string): string {
  return `${kSharedAccount}.${userId}`;
}

/**
 * The key store of one user. Each user of the computer has an entry of their
 * own, so one user's sign-in never overwrites another's keys; the shared entry
 * of older versions is still read when it is this user's. A failed read
 * rejects rather than answering "no record", so that nothing is ever saved
 * over a record that exists but could not be read. A record too long for one
 * entry continues in entries named after it with ".1", ".2", …, written
 * before the first entry that names them.
 */
export function makeKeyStore(userId: string, secrets: SecretCommands = hostSecrets): KeyStore {
  const account = keyAccountFor(userId);
  const partAccount = (n: number) => `${account}.${n}`;
  return {
    async load() {
      const own = await secrets.get(account);
      if (own) {
        const count = partCount(own);
        if (count === 0) return own;
        const parts = await Promise.all(Array.from({ length: count }, (_, i) => secrets.get(partAccount(i + 1))));
        return joinRecord(own, parts);
      }
      const shared = await secrets.get(kSharedAccount);
      return shared && parseKeyRecord(shared, userId) ? shared : undefined;
    },
    async save(text) {
      const { head, parts } = splitRecord(text);
      for (const [i, part] of parts.entries()) await secrets.set(partAccount(i + 1), part);
      await secrets.set(account, head);
    },
  };
}
