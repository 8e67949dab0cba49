import type { TextContentType } from "./enums";

// White space that does not end a line, so that no pattern below crosses a
// line where it must not. The line terminators are those the `m` flag knows:
// U+000A, U+000D, U+2028 and U+2029.
const kBlank = String.raw`[^\S\n\r\u2028\u2029]`;

const kLink = /^(https?:\/\/|www\.)\S+$/i;

const kLeadWords = [
  "import",
  "export",
  "from",
  "const",
  "let",
  "var",
  "function",
  "def",
  "class",
  "return",
  "fn",
  "pub",
  "use",
  "package",
  "#include",
];

const kTagOpening = new RegExp(`^${kBlank}*</?[A-Za-z]`, "m");

interface Signal {
  test(text: string): boolean;
}

// Each signal counts once, however often it matches.
const kCodeSignals: readonly Signal[] = [
  // A line ends in a brace.
  new RegExp(`[{}]${kBlank}*$`, "m"),
  // A line ends in a semicolon.
  new RegExp(`;${kBlank}*$`, "m"),
  // A line starts with a keyword (case-sensitive) as a whole word.
  new RegExp(`^${kBlank}*(${kLeadWords.join("|")})(?!\\w)`, "m"),
  // An operator that prose rarely contains.
  /=>|::|->|\|\||&&/,
  { test: startsTag },
  // An indented line: two or more spaces, or tabs, then a visible character.
  /^( {2,}|\t+)\S/m,
  // A shell or quote prompt: "$ ", "# " or "> " then a visible character.
  new RegExp(`^${kBlank}*[$#>] \\S`, "m"),
];

// A line starts with "<" or "</" and a letter, and a ">" follows somewhere
// later, possibly on another line. Written without `[^>]*>` because that
// pattern rescans the rest of the text from every line start: quadratic on a
// long clip full of "<a" lines and no ">".
function startsTag(text: string): boolean {
  const opening = kTagOpening.exec(text);
  if (!opening) return false;
  return text.lastIndexOf(">") >= opening.index + opening[0].length;
}

/** Tells a copied text apart as a link, a piece of code or plain text. */
export function classifyText(text: string): TextContentType {
  // String.prototype.trim removes exactly the Unicode white space and line
  // terminators.
  const trimmed = text.trim();
  const multiLine = trimmed.includes("\n");
  if (!multiLine && kLink.test(trimmed)) return "link";

  const signals = kCodeSignals.filter((signal) => signal.test(text)).length;
  return signals >= 2 || (multiLine && signals >= 1) ? "code" : "text";
}
