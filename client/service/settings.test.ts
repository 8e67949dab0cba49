import { expect, it } from "vitest";
import { kDefaultServiceSettings, settingsWithDefaults, type ServiceSettings } from "./settings";

it.each<[string, Partial<ServiceSettings> | null | undefined, ServiceSettings]>([
  ["a missing record", undefined, kDefaultServiceSettings],
  ["a null record", null, kDefaultServiceSettings],
  ["an empty record", {}, kDefaultServiceSettings],
  [
    "a partial record",
    { maintenance: true, minDesktopVersion: "2.1.0" },
    { ...kDefaultServiceSettings, maintenance: true, minDesktopVersion: "2.1.0" },
  ],
  [
    "an announcement and members the Client does not know",
    // Extra members are what a newer service may send.
    { announcement: { text: "hello", level: "info" }, extra: 1 } as Partial<ServiceSettings>,
    { ...kDefaultServiceSettings, announcement: { text: "hello", level: "info" } },
  ],
])("settingsWithDefaults of %s", (_, delivered, expected) => {
  expect(settingsWithDefaults(delivered)).toStrictEqual(expected);
});

it("returns a new record and leaves the defaults untouched", () => {
  const filled = settingsWithDefaults({ maintenance: true });
  expect(filled).not.toBe(kDefaultServiceSettings);
  expect(kDefaultServiceSettings.maintenance).toBe(false);
});
