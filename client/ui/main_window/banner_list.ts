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
