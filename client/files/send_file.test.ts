import { describe, expect, it } from "vitest";
import { newDataKey, newKeySet, type KeySet } from "../crypto";
import type { ClipRecord } from "../service";
import { MissingKeyError } from "../sync";
import { sendFile } from "./send_file";
import { fakeUploadService, memoryStorage } from "./testing";

const file = new File([new Uint8Array(10)], "a.txt", { type: "text/plain" });

describe("sendFile", () => {
  it.each([
    ["all", "Approve this computer from another device to send clips."],
    ["team:t9", "This team's encryption key hasn't reached this computer yet. Try again in a moment."],
  ] as const)("refuses %s without its key before any request", async (target, message) => {
    const service = fakeUploadService({ mode: "single", url: "mem://w", headers: {}, key: "k" });
    const keys: KeySet = { ...newKeySet(), account: target === "all" ? null : newDataKey() };
    const store = { upsert: () => undefined };
    const sending = sendFile(file, target, undefined, { client: service.client, keys: () => keys, store });
    await expect(sending).rejects.toBeInstanceOf(MissingKeyError);
    await expect(sending).rejects.toThrow(message);
    expect(service.calls).toEqual([]);
  });

  it("uploads with the team's key and hands the new clip to the store", async () => {
    const service = fakeUploadService({ mode: "single", url: "mem://w", headers: {}, key: "k" });
    const keys: KeySet = { ...newKeySet(), teams: new Map([["t9", newDataKey()]]) };
    const upserted: ClipRecord[] = [];
    const answer = await sendFile(file, "team:t9", undefined, {
      client: service.client,
      keys: () => keys,
      store: { upsert: (record) => void upserted.push(record) },
      deps: { transport: memoryStorage().transport },
    });
    expect(upserted).toEqual([answer.clip]);
    expect(service.completed()).toMatchObject({ target: "all", teamId: "t9" });
  });
});
