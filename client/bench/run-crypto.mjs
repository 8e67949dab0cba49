// Prints the crypto core's figures in Node, in headless Chromium and inside
// the host's own WebKitGTK web view (when the automation build and a display
// are there) side by side, next to OpenSSL's AES-256-GCM on the same
// machine. No figure passes or fails anything.
import { execFileSync } from "node:child_process";
import { inChromium, inNode, inWebKit } from "./lib/launch.mjs";

const CHUNK = 4 * 1024 * 1024;

function opensslMbPerS() {
  const out = execFileSync("openssl", ["speed", "-evp", "aes-256-gcm", "-bytes", String(CHUNK), "-seconds", "3"], {
    encoding: "utf8",
    stdio: ["ignore", "pipe", "ignore"],
  });
  // "AES-256-GCM  4277154.45k": thousands of bytes per second.
  const match = /aes-256-gcm\s+([\d.]+)k/i.exec(out);
  return match ? (Number(match[1]) * 1000) / (1024 * 1024) : NaN;
}

console.log("measuring (this takes a few minutes)");
const openssl = opensslMbPerS();
const node = await inNode("./bench/crypto-bench.ts", "runCryptoBench");
const chromium = await inChromium("./bench/crypto-bench.ts", "runCryptoBench");
const webkit = await inWebKit("./bench/crypto-bench.ts", "runCryptoBench");

const fmt = (n, digits) => (Number.isFinite(n) ? n.toFixed(digits) : "n/a");
const cell = (text) => text.padEnd(38);
const engines = [node, chromium, webkit].filter(Boolean);
const row = (label, of) => console.log(`  ${label.padEnd(48)}${engines.map((f) => cell(of(f))).join("")}`);
const speed = (key, bareKey) => (f) => {
  const parts = [`${fmt(f[key], 0)} MB/s`, `${fmt(f[key] / openssl, 3)}x openssl`];
  if (bareKey) parts.push(`${fmt(f[key] / f[bareKey], 2)}x bare`);
  return parts.join(", ");
};
const ms =
  (key, digits = 3) =>
  (f) =>
    key in f ? `${fmt(f[key], digits)} ms` : "not measured";

const names = [`Node ${process.versions.node}`, "Chromium (headless)", "WebKitGTK (the host)"];
console.log(`\n  ${"".padEnd(48)}${names.slice(0, engines.length).map(cell).join("")}`);
console.log(`file chunks of 4 MiB; openssl speed -evp aes-256-gcm: ${fmt(openssl, 0)} MB/s`);
for (const dir of ["encrypt", "decrypt"]) {
  row(`${dir}: bare WebCrypto AES-GCM`, speed(`chunk.raw.${dir}`));
  row(`${dir}: ${dir}FileChunk through WebCrypto`, speed(`chunk.platform.${dir}`, `chunk.raw.${dir}`));
  row(`${dir}: ${dir}FileChunk through the fallback`, speed(`chunk.software.${dir}`, `chunk.raw.${dir}`));
}
console.log("clips and keys (per call)");
row("sealEnvelope, 1 KB text", ms("envelope.seal.1k"));
row("openEnvelope, 1 KB text", ms("envelope.open.1k"));
row("sealEnvelope, 100 KB text", ms("envelope.seal.100k"));
row("openEnvelope, 100 KB text", ms("envelope.open.100k"));
row("decryptForDisplay, 100 clips of 1 KB", ms("display.100x1k"));
row("sealBox, 54 bytes", ms("box.seal"));
row("openBox, 54 bytes", ms("box.open"));
row("identityForKey, cold", ms("identity.cold"));
row("identityForKey, cached", ms("identity.cached", 5));
console.log("passphrase, 600,000 PBKDF2 rounds");
row("bare WebCrypto PBKDF2", ms("pbkdf2.bare", 0));
row("unwrapLegacyKey", (f) => `${fmt(f["unwrap.ms"], 0)} ms, ${fmt(f["unwrap.ms"] / f["pbkdf2.bare"], 2)}x bare`);
row("  longest event-loop stall during it", ms("unwrap.stall", 1));
row("software PBKDF2 fallback", ms("pbkdf2.software", 0));
row("  longest event-loop stall during it", ms("pbkdf2.software.stall", 1));
