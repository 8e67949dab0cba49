import type { DisplayRecord } from "../../crypto";
import type { ClipRecord } from "../../service";

/** A clip as the screens show it: decrypted for this device. */
export type Clip = DisplayRecord<ClipRecord>;
