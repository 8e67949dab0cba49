// Pairing through the real service on loopback, timed from the approving
// device's approveIncoming to the requesting device's phase "ready", with the
// costs of the two boxes beside it. Node only: it runs the service binary.
import { newDataKey, newDhKeyPair, newIdentity, openPairKey, sealPairKey } from "../crypto";
import { device, until } from "../keys/integration/devices";
import { startService } from "../test/service_process";

export type Figures = Record<string, number>;

export async function runPairingBench(progress: (step: string) => void = () => {}): Promise<Figures> {
  const figures: Figures = {};
  const key = newDataKey();
  const seals: number[] = [];
  const opens: number[] = [];
  // Median of warm calls: the first call also pays for setting the code up.
  for (let i = 0; i < 7; i++) {
    const requester = newIdentity();
    const approver = newDhKeyPair();
    let t = performance.now();
    const sealed = sealPairKey(key, requester.public, approver, "user", "pairing");
    seals.push(performance.now() - t);
    t = performance.now();
    openPairKey(requester, approver.public, "user", "pairing", sealed);
    opens.push(performance.now() - t);
  }
  figures["box.seal"] = [...seals].sort((a, b) => a - b)[3]!;
  figures["box.open"] = [...opens].sort((a, b) => a - b)[3]!;

  const service = await startService();
  const totals: number[] = [];
  const calls: number[] = [];
  try {
    for (let round = 0; round < 3; round++) {
      progress(`pairing round ${round + 1}`);
      const email = `bench-${round}@example.com`;
      const old = await device(service.baseUrl, email, { signup: true });
      const fresh = await device(service.baseUrl, email);
      const id = fresh.engine.getSnapshot().outgoing!.id;
      await until(async () => {
        await old.feed();
        return old.engine.getSnapshot().incoming?.id === id;
      });
      await old.engine.claimIncoming();
      await until(
        () => old.engine.getSnapshot().incoming?.stage === "code" && !!fresh.engine.getSnapshot().outgoing?.code,
      );
      fresh.engine.confirmCode();
      let ready = 0;
      const stop = fresh.engine.subscribe(() => {
        if (!ready && fresh.engine.getSnapshot().phase === "ready") ready = performance.now();
      });
      const start = performance.now();
      await old.engine.approveIncoming();
      calls.push(performance.now() - start);
      await until(() => ready > 0, 10_000);
      stop();
      totals.push(ready - start);
      old.engine.dispose();
      fresh.engine.dispose();
    }
  } finally {
    await service.stop();
  }
  figures["pair.total.worst"] = Math.max(...totals);
  figures["pair.total.median"] = [...totals].sort((a, b) => a - b)[1]!;
  figures["pair.approveCall.median"] = [...calls].sort((a, b) => a - b)[1]!;
  return figures;
}
