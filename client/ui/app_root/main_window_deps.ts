// The main window's ports for one signed-in session, made from the real
// stores, the file operations and the host.
import { MembersBinding } from "../team_members/members_binding";
import {
  copyImageToClipboard,
  downloadPlainFile,
  getFileUrl,
  holdPreview,
  listPreviewUrl,
  saveEncryptedFile,
} from "../../files";

import { copyText, type CaptureSettings } from "../../sync";
import type { SignedIn } from "../account";
import { mainHostPort } from "../main_window/host_port";
import { type MainWindowDeps, type UploadsPort } from "../main_window/ports";
import { toasts } from "../toasts";
import { hostViewerBridge } from "../viewer/host_ports";
import { openViewer } from "../viewer/handover";
import { systemClock } from "../../base";

// Without local storage (a locked-down web view) view settings last for the session only.
function memoryStorage(): Pick<Storage, "getItem" | "setItem"> {
  const values = new Map<string, string>();
  return { getItem: (key) => values.get(key) ?? null, setItem: (key, value) => void values.set(key, value) };
}

function uploadsFor(signedIn: SignedIn): UploadsPort {
  const queue = signedIn.uploads;
  return {
    subscribe: (listener) => queue.subscribe(listener),
    getSnapshot: () => queue.getSnapshot(),
    enqueue: (files, sendTarget) => queue.add(files, sendTarget),
  };
}

export function mainWindowDeps(
  signedIn: SignedIn,
  storage: Pick<Storage, "getItem" | "setItem"> | undefined,
  signOut: () => void,
  capture: CaptureSettings,
): MainWindowDeps {
  const { client, session } = signedIn;
  const place = storage ?? memoryStorage();
  return {
    clips: signedIn.clips,
    keys: signedIn.keys,
    members: new MembersBinding(signedIn.keys),
    account: signedIn.account,
    refreshAccount: () => void signedIn.account.refresh(),
    toasts,
    capture,
    files: {
      getFileUrl: (clip) => getFileUrl(client, clip),
      getPreviewUrl: (clip) => listPreviewUrl(client, clip),
      holdPreview,
      saveEncryptedFile: (clip) => saveEncryptedFile(client, clip),
      downloadPlainFile: (clip) => downloadPlainFile(client, clip),
      copyImageToClipboard,
    },
    uploads: uploadsFor(signedIn),
    host: mainHostPort(),
    session: {
      email: session.email ?? null,
      apiUrl: session.apiUrl,
      signOut,
      webLink: (path) => client.webLink(path),
    },
    copyText: (text) => copyText(text),
    openViewer: (request) => openViewer(hostViewerBridge, place, request),
    storage: place,
    userAgent: navigator.userAgent,
    clock: systemClock,
  };
}
