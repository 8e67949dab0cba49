export interface Announcement {
  /** At most 500 characters. */
  readonly text: string;
  readonly level: "info" | "warning";
}

/** Service-wide settings delivered with the account information. */
export interface ServiceSettings {
  readonly announcement: Announcement | null;
  readonly maintenance: boolean;
  readonly signupsEnabled: boolean;
  readonly fileSharingEnabled: boolean;
  readonly minDesktopVersion: string | null;
  readonly minMobileVersion: string | null;
}

/** The values that hold for every member the service leaves out. */
export const kDefaultServiceSettings: ServiceSettings = Object.freeze({
  announcement: null,
  maintenance: false,
  signupsEnabled: true,
  fileSharingEnabled: true,
  minDesktopVersion: null,
  minMobileVersion: null,
});

/**
 * The delivered settings with defaults for missing members (undefined counts
 * as missing; an explicit null is kept). A missing record gives the defaults.
 */
export function settingsWithDefaults(delivered: Partial<ServiceSettings> | null | undefined): ServiceSettings {
  const result: Record<string, unknown> = { ...kDefaultServiceSettings };
  for (const [name, value] of Object.entries(delivered ?? {})) {
    if (value !== undefined && name in kDefaultServiceSettings) result[name] = value;
  }
  return result as unknown as ServiceSettings;
}
