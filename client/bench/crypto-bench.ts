// Speed figures of the crypto core in whatever engine runs this file. Prints
// nothing and asserts nothing: it gives numbers to the runner, which lays the
// engines side by side.
import { platformAesGcm, softwareAesGcm } from "../crypto/aes-gcm";
import { encodeBase64 } from "../crypto/base64";
import { secureRandom } from "../crypto/bytes";
import { type DataKey, dataKeyFromText, newDataKey } from "../crypto/data-key";
import { decryptForDisplay } from "../crypto/display";
import { encryptClipText, openEnvelope, sealEnvelope } from "../crypto/envelope";
import { chunkBinding, fileChunkOps, newFileCipher, PLAIN_CHUNK } from "../crypto/file";
import { identityForKey, newDhKeyPair, newIdentity } from "../crypto/identity";
import { openBox, sealBox } from "../crypto/box";
import { unwrapLegacyKey } from "../crypto/legacy";
import { platformPbkdf2, softwarePbkdf2 } from "../crypto/pbkdf2";
import { legacyRecord, ringOf } from "../crypto/testing";

export type Figures = Record<string, number>;

const now = () => performance.now();

/** Runs `body` while a timer measures the longest the event loop went without a turn. */
async function withStallWatch(body: () => Promise<unknown>): Promise<{ ms: number; stallMs: number }> {
  let longest = 0;
  let last = now();
  let running = true;
  const tick = () => {
    const t = now();
    longest = Math.max(longest, t - last);
    last = t;
    if (running) setTimeout(tick, 0);
  };
  setTimeout(tick, 0);
  const start = now();
  await body();
  const ms = now() - start;
  running = false;
  longest = Math.max(longest, now() - last);
  return { ms, stallMs: longest };
}

const MB = 1024 * 1024;
const mbPerS = (bytes: number, ms: number) => bytes / MB / (ms / 1000);

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)]!;
}

/**
 * Median milliseconds per call of each body, called in turn round after round
 * so that a busy machine slows them all alike. Each round times `repeat`
 * calls in a row: WebKit's clock ticks in whole milliseconds, about what one
 * 4 MiB chunk takes there.
 */
async function interleaved(
  bodies: Record<string, () => Promise<unknown>>,
  rounds: number,
  repeat = 1,
): Promise<Record<string, number>> {
  const times: Record<string, number[]> = {};
  for (const name of Object.keys(bodies)) times[name] = [];
  const entries = Object.entries(bodies);
  for (let round = -1; round < rounds; round++) {
    // A fresh order each round: the call after another's 4 MiB of garbage pays for it.
    for (let i = entries.length - 1; i > 0; i--) {
      const j = Math.floor(Math.random() * (i + 1));
      [entries[i], entries[j]] = [entries[j]!, entries[i]!];
    }
    for (const [name, body] of entries) {
      const start = now();
      for (let call = 0; call < repeat; call++) await body();
      if (round >= 0) times[name]!.push((now() - start) / repeat);
    }
  }
  return Object.fromEntries(Object.entries(times).map(([name, list]) => [name, median(list)]));
}

async function fileChunks(figures: Figures, subtle: SubtleCrypto): Promise<void> {
  // One plaintext and one ciphertext buffer, reused by every round.
  const chunk = secureRandom(PLAIN_CHUNK);
  const cipher = newFileCipher();
  const platformAes = platformAesGcm(subtle);
  const platform = fileChunkOps(() => platformAes);
  const software = fileChunkOps(() => softwareAesGcm);
  const sealed = await platform.encryptFileChunk(cipher, 0, false, chunk);
  // The bare call uses the same key, nonce and associated data as chunk 0.
  const { nonce, aad } = chunkBinding(cipher, 0, false);
  type Bytes = Uint8Array<ArrayBuffer>;
  const raw = await subtle.importKey("raw", cipher.key as Bytes, "AES-GCM", false, ["encrypt", "decrypt"]);
  const params = { name: "AES-GCM", iv: nonce, additionalData: aad, tagLength: 128 };
  const timed = await interleaved(
    {
      "raw.encrypt": () => subtle.encrypt(params, raw, chunk),
      "platform.encrypt": () => platform.encryptFileChunk(cipher, 0, false, chunk),
      "raw.decrypt": () => subtle.decrypt(params, raw, sealed as Bytes),
      "platform.decrypt": () => platform.decryptFileChunk(cipher, 0, false, sealed),
    },
    15,
    8,
  );
  Object.assign(
    timed,
    await interleaved(
      {
        "software.encrypt": () => software.encryptFileChunk(cipher, 0, false, chunk),
        "software.decrypt": () => software.decryptFileChunk(cipher, 0, false, sealed),
      },
      3,
    ),
  );
  for (const [name, ms] of Object.entries(timed)) figures[`chunk.${name}`] = mbPerS(PLAIN_CHUNK, ms);
}

function envelopes(figures: Figures, key: DataKey): void {
  for (const [label, size] of [
    ["1k", 1_000],
    ["100k", 100_000],
  ] as const) {
    const value = { k: "text", x: "a".repeat(size) };
    const text = sealEnvelope(key, value);
    figures[`envelope.seal.${label}`] = syncPerCall(() => sealEnvelope(key, value));
    figures[`envelope.open.${label}`] = syncPerCall(() => openEnvelope(key, text));
  }
}

/**
 * Milliseconds per call: the median over 15 batches of calls, each batch long
 * enough (about 5 ms) for the page's coarse clock.
 */
function syncPerCall(body: () => unknown): number {
  let batch = 1;
  for (;;) {
    const start = now();
    for (let i = 0; i < batch; i++) body();
    if (now() - start >= 5) break;
    batch *= 2;
  }
  const times: number[] = [];
  for (let round = 0; round < 15; round++) {
    const start = now();
    for (let i = 0; i < batch; i++) body();
    times.push((now() - start) / batch);
  }
  return median(times);
}

function display(figures: Figures, key: DataKey): void {
  const ring = ringOf(newDataKey(), key);
  const clips = Array.from({ length: 100 }, (_, i) => ({
    id: String(i),
    content: encryptClipText(key, encodeBase64(secureRandom(750)).slice(0, 1_000), "text").content,
    contentType: "text",
    encrypted: true,
    file: null,
  }));
  figures["display.100x1k"] = syncPerCall(() => clips.map((c) => decryptForDisplay(c, ring)));
}

function boxes(figures: Figures): void {
  const recipient = newIdentity();
  const sender = newDhKeyPair();
  const plaintext = secureRandom(54);
  const box = sealBox(recipient.public, sender, "bench", plaintext);
  figures["box.seal"] = syncPerCall(() => sealBox(recipient.public, sender, "bench", plaintext));
  figures["box.open"] = syncPerCall(() => openBox(recipient, sender.public, "bench", box));
}

function identities(figures: Figures, key: DataKey): void {
  // A fresh DataKey object of the same text misses the cache every time.
  figures["identity.cold"] = syncPerCall(() => identityForKey(dataKeyFromText(key.key)));
  identityForKey(key);
  figures["identity.cached"] = syncPerCall(() => identityForKey(key));
}

async function passphrase(figures: Figures, subtle: SubtleCrypto, withSoftware: boolean): Promise<void> {
  const iterations = 600_000;
  const record = await legacyRecord("correct horse", secureRandom(32), iterations);
  const bare = platformPbkdf2(subtle);
  const salt = secureRandom(16);
  const password = new TextEncoder().encode("correct horse");
  figures["pbkdf2.bare"] = (await withStallWatch(() => bare(password, salt, iterations, 32))).ms;
  const unwrap = await withStallWatch(() => unwrapLegacyKey("correct horse", record));
  figures["unwrap.ms"] = unwrap.ms;
  figures["unwrap.stall"] = unwrap.stallMs;
  if (withSoftware) {
    const soft = await withStallWatch(() => softwarePbkdf2(password, salt, iterations, 32));
    figures["pbkdf2.software"] = soft.ms;
    figures["pbkdf2.software.stall"] = soft.stallMs;
  }
}

/**
 * Every figure in one run. The software PBKDF2 is timed only where timers can
 * measure its pauses (engines with scheduler.yield() run it ahead of timers).
 */
export async function runCryptoBench(progress: (step: string) => void = () => {}): Promise<Figures> {
  const subtle = globalThis.crypto.subtle;
  const figures: Figures = {};
  const key = newDataKey();
  progress("file chunks");
  await fileChunks(figures, subtle);
  progress("envelopes");
  envelopes(figures, key);
  display(figures, key);
  progress("boxes and identities");
  boxes(figures);
  identities(figures, key);
  progress("passphrase");
  const hasYield = typeof (globalThis as { scheduler?: { yield?: unknown } }).scheduler?.yield === "function";
  await passphrase(figures, subtle, !hasYield);
  return figures;
}
