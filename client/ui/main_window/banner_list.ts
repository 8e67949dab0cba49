// Which banners show above the list, in their order, from the sources the
// window watches. The pairing banner is its own component; here it is only
// a slot in the order.
import type { ServiceSettings } from "../../service";
import type { ClipStatus } from "./ports";
import { kTexts } from "./texts";
import { isOlderVersion } from "./version";

export type Banner =
  | { readonly kind: "session" }
  | { readonly kind: "offline"; readonly text: string }
  | { readonly kind: "waiting"; readonly text: string }
  | { readonly kind: "keys"; readonly text: string; readonly hint: string | null }
  | { readonly kind: "outOfDate" }
  | { readonly kind: "maintenance" }
  | { readonly kind: "pairing" }
  | { readonly kind: "announcement"; readonly text: string; readonly level: "info" | "warning" };

export interface BannerInputs {
  readonly status: ClipStatus;
  readonly pendingCount: number;
  /** Undefined until AccountInfo has loaded. */
  readonly settings: ServiceSettings | undefined;
  /** Undefined when the host could not say. */
  readonly appVersion: string | undefined;
  readonly phase: "loading" | "locked" | "ready";
  /** The key engine's last background failure, and the credential store's error while it fails. */
  readonly keyError?: string | null;
  readonly storeError?: string | null;
  readonly dismissedAnnouncement: string | null;
}

export function banners(inputs: BannerInputs): readonly Banner[] {
  const list: Banner[] = [];
  const settings = inputs.settings;
  if (inputs.status === "unauthorized") list.push({ kind: "session" });
  if (inputs.status === "offline" || inputs.status === "error") {
    const first = inputs.status === "offline" ? kTexts.offline : kTexts.unreachable;
    const second = inputs.pendingCount > 0 ? kTexts.pending(inputs.pendingCount) : kTexts.noPending;
    list.push({ kind: "offline", text: `${first} ${second}` });
  }
  if (inputs.status === "waiting") {
    list.push({ kind: "waiting", text: kTexts.waitingForKey(inputs.pendingCount) });
  }
  // While loading nothing else tells the user why encrypted clips stay shut.
  if (inputs.phase === "loading" && inputs.storeError) {
    list.push({ kind: "keys", text: kTexts.storeUnreadable(inputs.storeError), hint: kTexts.storeHint });
  } else if (inputs.phase === "loading" && inputs.keyError) {
    list.push({ kind: "keys", text: kTexts.keysNotReady(inputs.keyError), hint: null });
  }
  const minimum = settings?.minDesktopVersion;
  if (minimum && inputs.appVersion !== undefined && isOlderVersion(inputs.appVersion, minimum)) {
    list.push({ kind: "outOfDate" });
  }
  if (settings?.maintenance) list.push({ kind: "maintenance" });
  if (inputs.phase === "locked") list.push({ kind: "pairing" });
  const announcement = settings?.announcement;
  if (announcement && announcement.text !== inputs.dismissedAnnouncement) {
    list.push({ kind: "announcement", text: announcement.text, level: announcement.level });
  }
  return list;
}

/** The host the update page is opened on, for the banner's tooltip; null when it is not https. */
export function updateHost(apiUrl: string): string | null {
  return httpsUrl(apiUrl)?.host ?? null;
}

/**
 * The update page to open: the signed-in link the service gave when it is
 * https on the service's own host, else the plain page there; null when the
 * service is not on https, so that nothing but the shown host is ever opened.
 */
export function updatePage(apiUrl: string, given: string | undefined): string | null {
  const host = updateHost(apiUrl);
  if (host === null) return null;
  const link = given === undefined ? null : httpsUrl(given);
  if (link?.host === host) return link.toString();
  return new URL(kUpdatePath, apiUrl).toString();
}

export const kUpdatePath = "/#download";

function httpsUrl(text: string): URL | null {
  try {
    const url = new URL(text);
    return url.protocol === "https:" ? url : null;
  } catch {
    return null;
  }
}
