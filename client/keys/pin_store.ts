// The team members' pins in the web view's local storage: public keys only,
// so no secret store is needed, and a place the service cannot write.
import type { PinStore } from "./member_pins";

export const kPinsKey = "vemtra.memberPins";

/** The part of the web view's local storage the pins use. */
export interface PinStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

function booksIn(storage: PinStorage): Record<string, unknown> {
  try {
    const value: unknown = JSON.parse(storage.getItem(kPinsKey) ?? "{}");
    return typeof value === "object" && value !== null && !Array.isArray(value)
      ? (value as Record<string, unknown>)
      : {};
  } catch {
    return {};
  }
}

/** A storage for a web view without local storage: the pins last as long as the window. */
function memoryStorage(): PinStorage {
  const items = new Map<string, string>();
  return { getItem: (key) => items.get(key) ?? null, setItem: (key, value) => void items.set(key, value) };
}

/**
 * The pins of `userId`, one book per user of this computer under one record.
 * A failed write rejects: the synchronisation that needed it stops there
 * rather than seal for identities it could not remember.
 */
export function makePinStore(userId: string, storage: PinStorage = memoryStorage()): PinStore {
  return {
    load: async () => {
      const book = booksIn(storage)[userId];
      return book === undefined ? undefined : JSON.stringify(book);
    },
    save: async (text) => {
      storage.setItem(kPinsKey, JSON.stringify({ ...booksIn(storage), [userId]: JSON.parse(text) as unknown }));
    },
  };
}
