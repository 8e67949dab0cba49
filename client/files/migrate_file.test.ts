import { describe, expect, it } from "vitest";
import { newDataKey } from "../crypto";
import { ApiError, type ClipRecord, type ServiceClient } from "../service";
import { migrateFile } from "./migrate_file";
import { fakeUploadService, fileClipRecord, memoryStorage } from "./testing";

const plainClip = (overrides: Partial<ClipRecord> = {}) =>
  fileClipRecord("old", { encrypted: false, file: { name: "a.txt", mime: "text/plain", size: 5 }, ...overrides });

function env(storage = memoryStorage()) {
  return {
    fetchBody: async () => new Response("hello"),
    signedUrl: async () => "https://storage/old",
    deps: { transport: storage.transport },
  };
}

describe("migrateFile", () => {
  it.each([
    ["no file", plainClip({ file: null })],
    ["an encrypted clip", plainClip({ encrypted: true })],
    ["a file over 1 GiB", plainClip({ file: { name: "big", mime: "x/y", size: 1_073_741_825 } })],
  ])("leaves %s alone", async (_, clip) => {
    const service = fakeUploadService({ mode: "single", url: "mem://w", headers: {}, key: "k" });
    await expect(migrateFile(service.client, clip, newDataKey(), env())).resolves.toBeUndefined();
    expect(service.calls).toEqual([]);
  });

  it("deletes the new copy when the old clip cannot be deleted, so no start makes another", async () => {
    const service = fakeUploadService({ mode: "single", url: "mem://w", headers: {}, key: "k" });
    const removed: string[] = [];
    const client = {
      ...(service.client as object),
      remove: async (id: string) => {
        removed.push(id);
        if (id === "old") throw new ApiError("Server unreachable", 0, "network");
      },
    } as ServiceClient;
    await expect(migrateFile(client, plainClip(), newDataKey(), env())).rejects.toThrow("Server unreachable");
    expect(removed).toEqual(["old", "new-clip"]);
  });

  it("refuses a body longer than the clip's size", async () => {
    const service = fakeUploadService({ mode: "single", url: "mem://w", headers: {}, key: "k" });
    const clip = plainClip({ file: { name: "a.txt", mime: "text/plain", size: 2 } });
    await expect(migrateFile(service.client, clip, newDataKey(), env())).rejects.toThrow(
      "download is bigger than the file",
    );
    expect(service.calls).toEqual([]);
  });
});
