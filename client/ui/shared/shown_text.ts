// Names that other people chose (file names, authors, team names) as the
// screen draws them. Pure.

// Controls that reorder or hide text: the bidirectional marks, embeddings,
// overrides and isolates (Unicode UAX #9), the invisible separators and
// operators, the byte-order mark, and C0/C1 controls. Joiners (U+200C,
// U+200D) stay: names in many scripts and emoji sequences need them.
const kHiddenControls =
  // eslint-disable-next-line no-control-regex -- finding control characters is the point
  /[\u0000-\u001f\u007f-\u009f\u061c\u200b\u200e\u200f\u202a-\u202e\u2060-\u2064\u2066-\u206f\ufeff]/g;

/**
 * `text` with every control that could make it read as something else shown
 * as its code point ("[U+202E]"), so that "invoice\u202Efdp.exe" cannot pass
 * for a PDF. Draw the result isolated (`<bdi>`) so it cannot reorder the
 * text around it either.
 */
export function shownName(text: string): string {
  return text.replace(
    kHiddenControls,
    (control) => `[U+${control.charCodeAt(0).toString(16).toUpperCase().padStart(4, "0")}]`,
  );
}

/**
 * `shownName` wrapped in first-strong isolate and pop directional isolate
 * (UAX #9), for plain texts that are no element of their own: placeholders,
 * tooltips, labels with words around the name.
 */
export function isolatedName(text: string): string {
  return `\u2068${shownName(text)}\u2069`;
}
