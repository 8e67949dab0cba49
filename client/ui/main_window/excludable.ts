// Which row offers "exclude the program of the last clip": the newest clip,
// when it is the text last captured on this computer and the program it was
// copied in is known and not excluded yet.
import { sameProgram, type CaptureSnapshot } from "../../sync";
import type { Clip } from "../shared/clip";
import type { ExcludableClip } from "./ClipList";

export function excludableClip(
  capture: Pick<CaptureSnapshot, "lastCapture" | "excluded">,
  latest: Clip | null | undefined,
  ownersKnown: boolean | null,
): ExcludableClip | null {
  const last = capture.lastCapture;
  if (!ownersKnown || !last || !latest) return null;
  if (latest.file || latest.locked || latest.content !== last.text) return null;
  if (capture.excluded.some((program) => sameProgram(program, last.program))) return null;
  return { id: latest.id, program: last.program };
}
