// Copy in another program → clip record on the service, through the real
// host against the real service: the Client signs up in the host's page, then
// 20 texts are copied with xclip and the service is polled for each one.
import { performance } from "node:perf_hooks";
import { setTimeout as sleep } from "node:timers/promises";
import { Host } from "../../host/tests/integration/lib/host.mjs";
import { copyText, waitFor } from "../../host/tests/integration/lib/desktop.mjs";
import { Page } from "../../host/tests/integration/lib/page.mjs";
import { startService } from "../../host/tests/integration/lib/service.mjs";
import { clientModules } from "../../host/tests/integration/lib/client_modules.mjs";

const kCopies = 20;
const service = await startService();
const host = await Host.start();
try {
  const client = await clientModules();
  const page = new Page(host.session);
  const email = `bench${Date.now()}@example.com`;
  await page.clickButton("Sign up", 20_000);
  await page.click(".server-button");
  await page.typeOver(".server-field", service.baseUrl);
  await page.type('input[type="email"]', email);
  await page.type('input[type="password"]', "correct horse battery");
  await page.clickButton("Create account");
  await page.find(".search-field", 30_000);
  const auth = new client.AuthClient(service.baseUrl);
  const { token } = await auth.login({ email, password: "correct horse battery", deviceType: "mobile" });
  const other = new client.ServiceClient({ apiUrl: service.baseUrl, token });
  // The first copy also waits for the new account's key to settle: not measured.
  await copyText(`warm-up ${Date.now()}`);
  await waitFor(async () => (await other.list(1)).clips.length > 0, "the warm-up copy on the service", 30_000, 50);

  const times = [];
  for (let i = 0; i < kCopies; i++) {
    const before = (await other.list(1)).rev;
    const start = performance.now();
    await copyText(`latency ${i} ${Date.now()}`);
    await waitFor(async () => (await other.changes(before)).changes.length > 0, `copy ${i} on the service`, 10_000, 10);
    times.push(performance.now() - start);
    await sleep(100);
  }
  times.sort((a, b) => a - b);
  const at = (q) => times[Math.min(times.length - 1, Math.ceil(q * times.length) - 1)];
  console.log(`copy in another program → clip on the service (${kCopies} copies, real host and service)`);
  console.log(
    `  median ${at(0.5).toFixed(0)} ms, p95 ${at(0.95).toFixed(0)} ms (X11 reports changes as events; polled sources wait up to 400 ms)`,
  );
} finally {
  await host.stop();
  await service.stop();
}
