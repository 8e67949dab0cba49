// The filtered list: team membership, the filter tab and the search query.
// Lower-casing a 100,000-character clip on every keystroke is what makes a
// search slow, so each record's lower-case text is made once and kept, and
// a query typed on from an earlier one only looks through what that one kept.
import type { TeamSummary } from "../../service";
import { grownAtHead } from "./virtual_window";
import type { Clip } from "../shared/clip";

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

/** Whether the clip belongs under the filter tab, before any query. */
function shownUnder(clip: Clip, teamIds: ReadonlySet<string>, filter: ClipFilter): boolean {
  const teamId = clip.teamId ?? null;
  if (teamId !== null && !teamIds.has(teamId)) return false;
  if (filter === "mine" && teamId !== null) return false;
  return filter === "all" || filter === "mine" || filter === teamId;
}

export function filterClips(
  clips: readonly Clip[],
  teams: readonly TeamSummary[] | undefined,
  filter: ClipFilter,
  query: string,
): readonly Clip[] {
  const teamIds = new Set((teams ?? []).map((team) => team.id));
  const needle = needleOf(query);
  return clips.filter(
    (clip) => shownUnder(clip, teamIds, filter) && (needle === "" || searchText(clip).includes(needle)),
  );
}

/** Queries remembered for one filter; a session of typing and erasing stays well under it. */
const kRemembered = 24;

/** What one needle decided, per record object, and its last answer. */
interface Answered {
  readonly needle: string;
  /** A needle this one contains: every clip that one refused, this one refuses. */
  readonly wider: Answered | undefined;
  readonly verdicts: WeakMap<Clip, boolean>;
  /** The last list answered, and what of it was kept. */
  clips?: readonly Clip[];
  kept?: readonly Clip[];
  /** A list every record of which has its verdict in `verdicts`. */
  judged?: readonly Clip[];
}

/** Takes the verdicts on the last list from its answer, which keeps its order. */
function learnVerdicts(entry: Answered): void {
  const { clips, kept } = entry;
  if (!clips || !kept || entry.judged === clips) return;
  let next = 0;
  for (const clip of clips) {
    const shown = kept[next] === clip;
    if (shown) next++;
    entry.verdicts.set(clip, shown);
  }
  entry.judged = clips;
}

/**
 * `filterClips` with a memory. A record is replaced by a new object when it
 * changes, so a verdict kept per record object stays true: a sync pass
 * matches only the records that are new or changed, and a list that only
 * grew at the head keeps its earlier answer as its tail. A needle typed on
 * from an earlier one looks only through what that one kept, without the
 * bookkeeping a sync needs (taken from its answer when a sync first comes);
 * erasing back to an earlier query answers from memory.
 */
export class ClipFilterMemo {
  #teams: readonly TeamSummary[] | undefined;
  #filter: ClipFilter | undefined;
  #teamIds = new Set<string>();
  /** Needle → what it decided, oldest first; "" decides the team and the filter tab. */
  readonly #answered = new Map<string, Answered>();

  filter(
    clips: readonly Clip[],
    teams: readonly TeamSummary[] | undefined,
    filter: ClipFilter,
    query: string,
  ): readonly Clip[] {
    if (teams !== this.#teams || filter !== this.#filter || this.#answered.size === 0) {
      this.#teams = teams;
      this.#filter = filter;
      this.#teamIds = new Set((teams ?? []).map((team) => team.id));
      this.#answered.clear();
      this.#answered.set("", { needle: "", wider: undefined, verdicts: new WeakMap() });
    }
    const entry = this.#entry(needleOf(query));
    if (entry.clips === clips && entry.kept) return entry.kept;
    const keeps = (clip: Clip) => this.#keeps(entry, clip);
    let kept: readonly Clip[];
    const added = entry.clips && entry.kept ? grownAtHead(entry.clips, clips) : -1;
    if (added >= 0 && entry.kept) {
      const head = clips.slice(0, added).filter(keeps);
      kept = head.length === 0 ? entry.kept : [...head, ...entry.kept];
      if (entry.judged === entry.clips) entry.judged = clips;
    } else if (entry.wider?.clips === clips && entry.wider.kept) {
      kept = entry.wider.kept.filter((clip) => searchText(clip).includes(entry.needle));
    } else {
      learnVerdicts(entry);
      kept = clips.filter(keeps);
      entry.judged = clips;
    }
    // Nothing refused: the answer is the list itself, one array less to hold.
    entry.clips = clips;
    entry.kept = kept.length === clips.length ? clips : kept;
    return entry.kept;
  }

  #entry(needle: string): Answered {
    const known = this.#answered.get(needle);
    if (known) {
      // Used again: the last to be forgotten.
      this.#answered.delete(needle);
      this.#answered.set(needle, known);
      return known;
    }
    let wider = this.#answered.get("") as Answered;
    for (const held of this.#answered.values()) {
      if (held.needle.length > wider.needle.length && needle.includes(held.needle)) wider = held;
    }
    if (this.#answered.size > kRemembered) {
      for (const held of this.#answered.keys()) {
        if (held === "") continue;
        this.#answered.delete(held);
        break;
      }
    }
    const entry: Answered = { needle, wider, verdicts: new WeakMap() };
    this.#answered.set(needle, entry);
    return entry;
  }

  #keeps(entry: Answered, clip: Clip): boolean {
    let verdict = entry.verdicts.get(clip);
    if (verdict === undefined) {
      verdict = entry.wider
        ? this.#keeps(entry.wider, clip) && searchText(clip).includes(entry.needle)
        : shownUnder(clip, this.#teamIds, this.#filter ?? "all");
      entry.verdicts.set(clip, verdict);
    }
    return verdict;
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
