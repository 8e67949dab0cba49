import type { JSX, RefObject } from "preact";
import { memo } from "preact/compat";
import type { TeamSummary } from "../../service";
import { Icon, KeyCap } from "../shared/icons";
import { shownName } from "../shared/shown_text";
import type { ClipFilter } from "./clip_list";
import { kTexts } from "./texts";

export interface SearchRowProps {
  readonly field: RefObject<HTMLInputElement>;
  readonly query: string;
  readonly count: number;
  readonly onQuery: (query: string) => void;
}

function SearchRowView({ field, query, count, onQuery }: SearchRowProps): JSX.Element {
  return (
    <div class="search-row">
      <Icon name="search" size={14} />
      <input
        ref={field}
        class="search-field"
        type="text"
        placeholder={kTexts.searchPlaceholder}
        spellcheck={false}
        value={query}
        onInput={(event) => onQuery((event.currentTarget as HTMLInputElement).value)}
      />
      {query !== "" ? <span class="search-count">{count}</span> : <KeyCap>/</KeyCap>}
    </div>
  );
}

/** Redrawn only when the query or the count changes, not when the selection moves. */
export const SearchRow = memo(SearchRowView);

export interface FilterTabsProps {
  readonly teams: readonly TeamSummary[];
  readonly filter: ClipFilter;
  readonly onFilter: (filter: ClipFilter) => void;
}

function FilterTabsView({ teams, filter, onFilter }: FilterTabsProps): JSX.Element {
  const tabs = [
    { id: "all", name: kTexts.filterAll },
    { id: "mine", name: kTexts.filterMine },
    ...teams.map((team) => ({ id: team.id, name: team.name })),
  ];
  return (
    <div class="filter-tabs" role="tablist" aria-label={kTexts.filterLabel}>
      {tabs.map((tab) => (
        <button
          key={tab.id}
          role="tab"
          aria-selected={tab.id === filter}
          class={tab.id === filter ? "tab active" : "tab"}
          onClick={() => onFilter(tab.id)}
        >
          <bdi>{shownName(tab.name)}</bdi>
        </button>
      ))}
    </div>
  );
}

export const FilterTabs = memo(FilterTabsView);
