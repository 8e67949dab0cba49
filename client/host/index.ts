// The Client's side of the host bridge: the only module that talks to the
// transport. Host failures reject with the host's error text (a string).
export { invoke, saveAppend, encodeXPath } from "./commands";
export { call, callRaw } from "./calls";
export type {
  ArgsOf,
  HostCalls,
  HostCallName,
  HostCommandName,
  JsonCallName,
  RawCallName,
  ResultOf,
  WindowAction,
  ResizeWindowArgs,
} from "./calls";
export { listen } from "./events";
export {
  kTrayCaptureItems,
  onClipboardOwner,
  onTrayCaptureItem,
  setCaptureRules,
  setTrayTooltip,
  type TrayCaptureItem,
} from "./capture";
export { desktopStore, quitApp, kUnknownDesktop } from "./desktop";
export type { DesktopFacts, DesktopStore } from "./desktop";
export { currentWindowLabel, getWindow, windowLabels, createViewerWindow, onFocusChanged } from "./window";
export type { HostWindow, PhysicalSize, PhysicalPosition, WorkArea } from "./window";
export {
  copiedPicture,
  writeText,
  writeImage,
  openUrl,
  showInFolder,
  getName,
  getVersion,
  getIdentifier,
  getEngineVersion,
} from "./platform";
