// The viewer window's ports: the session stored by the main window, the file
// operations and the host.
import {
  copyImageToClipboard,
  decryptedPreviewUrl,
  downloadPlainFile,
  revokePreviews,
  saveEncryptedFile,
  signedFileUrl,
} from "../../files";

import { ServiceClient } from "../../service";
import { kConfigKey, loadSession } from "../../session";
import { readViewerKey } from "../viewer/handover";
import { hostViewerBridge, onStorageChange, viewerWindowOps } from "../viewer/host_ports";
import type { ViewerDeps } from "../viewer/ports";
import { places } from "./places";
import { systemClock } from "../../base";

const kNoStorage: Pick<Storage, "getItem" | "removeItem"> = { getItem: () => null, removeItem: () => undefined };

export function viewerDeps(): ViewerDeps<ServiceClient> {
  const storage = places.storage ?? kNoStorage;
  return {
    storage,
    onStorageChange,
    onSignOut: (run) =>
      onStorageChange(kConfigKey, () => {
        if (storage.getItem(kConfigKey) === null) run();
      }),
    loadSession: async () => {
      const session = await loadSession(places);
      return session ? new ServiceClient(session) : null;
    },
    files: {
      signedFileUrl,
      decryptedPreviewUrl: (client, record, cipher) =>
        decryptedPreviewUrl(client, { ...record, encrypted: true, fileCipher: cipher }),
      saveEncryptedFile: (client, record, cipher) =>
        saveEncryptedFile(client, { ...record, encrypted: true, fileCipher: cipher }),
      downloadPlainFile,
      fileKey: (clipId) => readViewerKey(hostViewerBridge, clipId),
      copyImageToClipboard,
      revokePreviews,
    },
    window: viewerWindowOps(),
    clock: systemClock,
  };
}
