// Short-lived signed URLs of file bodies, reused while they have time left.
import { type Clock, systemClock } from "../base";
import type { FileDisposition, ServiceClient } from "../service";
import { kFiles } from "./limits";

interface Entry {
  readonly url: string;
  /** Milliseconds since the epoch; NaN when the service's time did not parse. */
  readonly expires: number;
}

export class SignedUrls {
  readonly #entries = new Map<string, Entry>();
  readonly #clock: Clock;

  constructor(clock: Clock) {
    this.#clock = clock;
  }

  /** A URL of the clip's body, from the cache while more than a minute is left on it. */
  async get(client: ServiceClient, clipId: string, disposition: FileDisposition): Promise<string> {
    const key = `${clipId}:${disposition}`;
    const entry = this.#entries.get(key);
    if (entry && entry.expires - this.#clock.now() > kFiles.signedUrlMarginMs) return entry.url;
    const link = await client.fileUrl(clipId, disposition);
    if (!link) throw new Error("Server gave no file URL");
    this.#entries.set(key, { url: link.url, expires: Date.parse(link.expiresAt) });
    return link.url;
  }
}

const pageUrls = new SignedUrls(systemClock);

/** A URL for the body of clip `clipId`, shared by everything in this window. */
export function signedFileUrl(client: ServiceClient, clipId: string, disposition: FileDisposition): Promise<string> {
  return pageUrls.get(client, clipId, disposition);
}
