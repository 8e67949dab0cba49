// The enumerations shared with the service, kept as data so that the body
// checks and the types are made from the same lists.

export const kDeviceTypes = ["desktop", "mobile", "web"] as const;
export type DeviceType = (typeof kDeviceTypes)[number];

export { kContentTypes, type ContentType } from "../crypto/display";

export const kTextContentTypes = ["text", "link", "code"] as const;
export type TextContentType = (typeof kTextContentTypes)[number];

export const kDeviceSources = ["desktop", "mobile"] as const;
export type DeviceSource = (typeof kDeviceSources)[number];

export const kTargets = ["all", "desktop", "mobile"] as const;
export type Target = (typeof kTargets)[number];

export type FileDisposition = "inline" | "attachment";
