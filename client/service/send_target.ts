import type { Target } from "./enums";

/** Where the composer sends: the user's devices, or one team. */
export type SendTarget = Target | `team:${string}`;

export interface ClipDestination {
  readonly target: Target;
  readonly teamId?: string;
}

const kTeamPrefix = "team:";

/** Splits a send target into a clip's `target` and `teamId`; team clips go to `all`. */
export function parseSendTarget(sendTarget: SendTarget): ClipDestination {
  if (sendTarget.startsWith(kTeamPrefix)) {
    return { target: "all", teamId: sendTarget.slice(kTeamPrefix.length) };
  }
  return { target: sendTarget as Target };
}
