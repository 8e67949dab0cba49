// The signed-in session across restarts: the service and e-mail address in
// local storage, the bearer token in the credential store, never together.
import type { SessionConfig } from "../service";
import type { TextStorage } from "../sync";

export const kConfigKey = "vemtra.config";
export const kServerKey = "vemtra.server";
/** The credential-store account of the session token (not "e2ee": that is the key record). */
export const kTokenAccount = "session";

/** The credential-store commands, as the host offers them. */
export interface SecretStore {
  get(account: string): Promise<string | null>;
  set(account: string, value: string): Promise<void>;
  delete(account: string): Promise<void>;
}

export interface SessionPlaces {
  readonly storage: TextStorage | undefined;
  readonly secrets: SecretStore;
}

/** The stored session, or none when the record or the token is missing or unreadable. */
export async function loadSession({ storage, secrets }: SessionPlaces): Promise<SessionConfig | undefined> {
  try {
    const record: unknown = JSON.parse(storage?.getItem(kConfigKey) ?? "null");
    if (typeof record !== "object" || record === null) return undefined;
    const { apiUrl, email } = record as Record<string, unknown>;
    if (typeof apiUrl !== "string" || apiUrl === "") return undefined;
    const token = await secrets.get(kTokenAccount);
    if (!token) return undefined;
    return typeof email === "string" ? { apiUrl, token, email } : { apiUrl, token };
  } catch {
    return undefined;
  }
}

/** Keeps the session; a failure leaves it for this run only. */
export async function saveSession({ storage, secrets }: SessionPlaces, session: SessionConfig): Promise<void> {
  try {
    await secrets.set(kTokenAccount, session.token);
    const record =
      session.email === undefined ? { apiUrl: session.apiUrl } : { apiUrl: session.apiUrl, email: session.email };
    storage?.setItem(kConfigKey, JSON.stringify(record));
    storage?.setItem(kServerKey, session.apiUrl);
  } catch {
    // the session lasts while the program runs
  }
}

/** Forgets the session; the server choice stays. */
export async function clearSession({ storage, secrets }: SessionPlaces): Promise<void> {
  try {
    storage?.removeItem(kConfigKey);
  } catch {
    // nothing more to do
  }
  await secrets.delete(kTokenAccount).catch(() => undefined);
}

/** The server the sign-in form offers: the last one signed in to, else the built-in default. */
export function storedServer(storage: TextStorage | undefined, fallback: string): string {
  try {
    return storage?.getItem(kServerKey) || fallback;
  } catch {
    return fallback;
  }
}
