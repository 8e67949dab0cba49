import { describe, expect, it } from "vitest";
import { shownName } from "./shown_text";

describe("shown name", () => {
  it.each([
    // The right-to-left override that makes an executable read as a PDF.
    { text: "invoice\u202Efdp.exe", shown: "invoice[U+202E]fdp.exe" },
    { text: "a\u2067b\u2069c", shown: "a[U+2067]b[U+2069]c" },
    { text: "x\u061Cy\u200Fz", shown: "x[U+061C]y[U+200F]z" },
    { text: "zero\u200Bwidth\uFEFF", shown: "zero[U+200B]width[U+FEFF]" },
    { text: "line\nbreak\u0085", shown: "line[U+000A]break[U+0085]" },
    // Joiners are part of real names and emoji; they stay.
    {
      text: "\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645 👩\u200D💻",
      shown: "\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645 👩\u200D💻",
    },
    { text: "plain name.pdf", shown: "plain name.pdf" },
  ])("$shown", ({ text, shown }) => expect(shownName(text)).toBe(shown));
});
