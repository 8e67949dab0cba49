// The filtered list: team membership, the filter tab and the search query.
// Lower-casing a 100,000-character clip on every keystroke is what makes a
// search slow, so each record's lower-case text is made once and kept.
import type { TeamSummary } from "../../service";
import type { Clip } from "./ports";

/** `all`, `mine`, or a team id. */
export type ClipFilter = string;

const lowerCache = new WeakMap<Clip, string>();

/** The clip's content in lower case, made once per record object. */
export function searchText(clip: Clip): string {
  let lower = lowerCache.get(clip);
  if (lower === undefined) {
    lower = clip.content.toLowerCase();
    lowerCache.set(clip, lower);
  }
  return lower;
}

export function filterClips(
  clips: readonly Clip[],
  teams: readonly TeamSummary[] | undefined,
  filter: ClipFilter,
  query: string,
): readonly Clip[] {
  const teamIds = new Set((teams ?? []).map((team) => team.id));
  const needle = query.trim().toLowerCase();
  return clips.filter((clip) => {
    const teamId = clip.teamId ?? null;
    if (teamId !== null && !teamIds.has(teamId)) return false;
    if (filter === "mine" && teamId !== null) return false;
    if (filter !== "all" && filter !== "mine" && filter !== teamId) return false;
    return needle === "" || searchText(clip).includes(needle);
  });
}
