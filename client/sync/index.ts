// Clip sync: the ClipStore with its change feed and Outbox, and the capture
// path between the clipboard and the store.
export {
  ClipStore,
  kTickMs,
  type ClipService,
  type ClipStoreOptions,
  type ClipStoreSnapshot,
  type PageVisibility,
  type PushResult,
  type StoreKeys,
} from "./clip_store";
export {
  CaptureSettings,
  type CaptureHost,
  type CaptureSettingsOptions,
  type CaptureSnapshot,
  type LastCapture,
} from "./capture_settings";
export {
  addProgram,
  kDefaultExcludedPrograms,
  kExcludedProgramsKey,
  readExcludedPrograms,
  removeProgram,
  sameProgram,
} from "./excluded_programs";
export {
  currentPause,
  isPaused,
  kNotPaused,
  kPauseKey,
  kShortPauseMs,
  pauseText,
  requestPause,
  trayTooltip,
  type Pause,
  type PauseRequest,
} from "./pause";
export {
  capturePicture,
  captureText,
  copyText,
  kPictureType,
  pictureEvent,
  pictureName,
  pictureTexts,
  shouldCapture,
  startCapture,
  type Captured,
  type PictureCapture,
  type PictureEvent,
  type Toast,
} from "./capture";
export type { ClipView } from "./display_list";
export { isHeld, isRetryable, MissingKeyError, statusFromFailure, type SyncStatus } from "./failures";
export { kOutboxKey, outboxOwner, type OutboxItem, type TextStorage } from "./outbox";
export { clipOrder, latestClip } from "./store_steps";
