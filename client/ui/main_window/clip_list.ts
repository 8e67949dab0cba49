// The filtered list: team membership, the filter tab and the search query.
// Lower-casing a 100,000-character clip on every keystroke is what makes a
// search slow, so each record's lower-case text is made once and kept, and
// a query typed on from an earlier one only looks through what that one kept.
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

function needleOf(query: string): string {
  return query.trim().toLowerCase();
}

export function filterClips(
  clips: readonly Clip[],
  teams: readonly TeamSummary[] | undefined,
  filter: ClipFilter,
  query: string,
): readonly Clip[] {
  const teamIds = new Set((teams ?? []).map((team) => team.id));
  const needle = needleOf(query);
  return clips.filter((clip) => {
    const teamId = clip.teamId ?? null;
    if (teamId !== null && !teamIds.has(teamId)) return false;
    if (filter === "mine" && teamId !== null) return false;
    if (filter !== "all" && filter !== "mine" && filter !== teamId) return false;
    return needle === "" || searchText(clip).includes(needle);
  });
}

/** Queries remembered for one list; a session of typing and erasing stays well under it. */
const kRemembered = 24;

/**
 * `filterClips` with a memory of the queries answered for the same clips,
 * teams and filter. Every clip a longer needle keeps, a needle it contains
 * kept too, so a keystroke that types on narrows the nearest earlier answer;
 * erasing back to an earlier query answers from memory.
 */
export class ClipFilterMemo {
  #clips: readonly Clip[] | undefined;
  #teams: readonly TeamSummary[] | undefined;
  #filter: ClipFilter | undefined;
  /** Needle → the filtered list, oldest first; "" is the list before searching. */
  readonly #answers = new Map<string, readonly Clip[]>();

  filter(
    clips: readonly Clip[],
    teams: readonly TeamSummary[] | undefined,
    filter: ClipFilter,
    query: string,
  ): readonly Clip[] {
    if (clips !== this.#clips || teams !== this.#teams || filter !== this.#filter) {
      this.#clips = clips;
      this.#teams = teams;
      this.#filter = filter;
      this.#answers.clear();
      this.#answers.set("", filterClips(clips, teams, filter, ""));
    }
    const needle = needleOf(query);
    const known = this.#answers.get(needle);
    if (known !== undefined) return known;
    let nearest = "";
    for (const held of this.#answers.keys()) {
      if (held.length > nearest.length && needle.includes(held)) nearest = held;
    }
    const answer = (this.#answers.get(nearest) ?? []).filter((clip) => searchText(clip).includes(needle));
    if (this.#answers.size > kRemembered) {
      for (const held of this.#answers.keys()) {
        if (held === "") continue;
        this.#answers.delete(held);
        break;
      }
    }
    this.#answers.set(needle, answer);
    return answer;
  }
}

/** About this many characters are lower-cased per slice of the warm-up. */
const kWarmSliceChars = 200_000;

/**
 * Makes the lower-case texts before the first search asks for them, a
 * slice at a time between other work, so the first keystroke does not pay
 * for every long clip at once. Answers the function that stops it.
 */
export function warmSearchTexts(
  clips: readonly Clip[],
  later: (run: () => void) => unknown,
  cancel: (handle: unknown) => void,
): () => void {
  let next = 0;
  let handle: unknown;
  const slice = () => {
    let chars = 0;
    while (next < clips.length && chars < kWarmSliceChars) {
      const clip = clips[next++] as Clip;
      // A text made earlier costs only the look-up.
      chars += lowerCache.has(clip) ? 64 : searchText(clip).length;
    }
    handle = next < clips.length ? later(slice) : undefined;
  };
  handle = later(slice);
  return () => {
    if (handle !== undefined) cancel(handle);
  };
}
