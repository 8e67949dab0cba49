// The host reloads a window whose web process ended (a crash, or memory
// running out) with "?restarted" on its address; the window then says why
// it started over, once.

export const kRestartedNotice = "the window reloaded after its page stopped";

/** True when this load is such a restart; the mark is taken off the address so a later load does not repeat it. */
export function takeRestartMark(
  location: Pick<Location, "search" | "pathname" | "hash">,
  history: Pick<History, "replaceState">,
): boolean {
  const query = new URLSearchParams(location.search);
  if (!query.has("restarted")) return false;
  query.delete("restarted");
  const rest = query.toString();
  history.replaceState(null, "", location.pathname + (rest ? `?${rest}` : "") + location.hash);
  return true;
}
