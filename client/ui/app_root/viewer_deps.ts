// The viewer window's ports: the session stored by the main window, the file
// operations and the host.
import {
  copyImageToClipboard,
  decryptedPreviewUrl,
  downloadPlainFile,
  saveEncryptedFile,
  signedFileUrl,
} from "../../files";

import { ServiceClient } from "../../service";
import { loadSession } from "../../session";
import { hostViewerBridge, onStorageChange, viewerWindowOps } from "../viewer/host_ports";
import type { ViewerDeps } from "../viewer/ports";
import { places } from "./places";
import { systemClock } from "../shared/clock";

const kNoStorage: Pick<Storage, "getItem"> = { getItem: () => null };

export function viewerDeps(): ViewerDeps<ServiceClient> {
  return {
    storage: places.storage ?? kNoStorage,
    onStorageChange,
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
      copyImageToClipboard,
    },
    host: hostViewerBridge,
    window: viewerWindowOps(),
    clock: systemClock,
  };
}
