// Send targets: the stored choice, the effective target, and how each one
// is described in the composer and the target menu.
import type { SendTarget, TeamSummary } from "../../service";
import { isolatedName } from "../shared/shown_text";

export const kSendTargetKey = "vemtra.sendTarget";
const kDeviceTargets = ["all", "mobile", "desktop"] as const;

export type TargetIcon = "devices" | "phone" | "monitor" | "people";

export interface TargetDescriptor {
  readonly target: SendTarget;
  readonly icon: TargetIcon;
  readonly short: string;
  readonly label: string;
  readonly hint: string;
  readonly placeholder: string;
}

const kDeviceDescriptors: Readonly<Record<(typeof kDeviceTargets)[number], TargetDescriptor>> = {
  all: {
    target: "all",
    icon: "devices",
    short: "All",
    label: "All devices",
    hint: "phones and computers",
    placeholder: "Send to all your devices…",
  },
  mobile: {
    target: "mobile",
    icon: "phone",
    short: "Phones",
    label: "Phones only",
    hint: "iPhone and Android",
    placeholder: "Send to your phones…",
  },
  desktop: {
    target: "desktop",
    icon: "monitor",
    short: "Computers",
    label: "Computers only",
    hint: "Windows and Mac",
    placeholder: "Send to your computers…",
  },
};

export const kDeviceTargetList: readonly TargetDescriptor[] = kDeviceTargets.map((t) => kDeviceDescriptors[t]);

function isDeviceTarget(value: string): value is (typeof kDeviceTargets)[number] {
  return (kDeviceTargets as readonly string[]).includes(value);
}

/** The stored choice; anything unreadable or unknown gives `all`. */
export function readStoredTarget(storage: Pick<Storage, "getItem">): SendTarget {
  try {
    const value = storage.getItem(kSendTargetKey);
    if (value !== null && (value.startsWith("team:") || isDeviceTarget(value))) return value as SendTarget;
  } catch {
    // A storage that cannot be read counts as no choice.
  }
  return "all";
}

/** Stores the choice; a failing storage keeps it for this window only. */
export function storeTarget(storage: Pick<Storage, "setItem">, target: SendTarget): void {
  try {
    storage.setItem(kSendTargetKey, target);
  } catch {
    // The caller already uses the new target; only its persistence is lost.
  }
}

/** A team target counts as `all` while the account is not in that team. */
export function effectiveTarget(stored: SendTarget, teams: readonly TeamSummary[] | undefined): SendTarget {
  if (!stored.startsWith("team:")) return stored;
  const id = stored.slice("team:".length);
  return (teams ?? []).some((team) => team.id === id) ? stored : "all";
}

export function describeTarget(target: SendTarget, teams: readonly TeamSummary[] | undefined): TargetDescriptor {
  if (isDeviceTarget(target)) return kDeviceDescriptors[target];
  const id = target.slice("team:".length);
  const found = (teams ?? []).find((team) => team.id === id);
  const name = found ? isolatedName(found.name) : "Team";
  return {
    target,
    icon: "people",
    short: name,
    label: `Team: ${name}`,
    hint: "everyone in the team",
    placeholder: `Send to ${name}…`,
  };
}

export function memberCountText(count: number): string {
  return count === 1 ? "1 person" : `${count} people`;
}
